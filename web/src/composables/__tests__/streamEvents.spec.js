import { describe, expect, it } from 'vitest';
import { ref } from 'vue';
import { createPageStatus } from '../pageStatus.js';
import { applyStreamEvent } from '../streamEvents.js';

const WELCOME = createPageStatus().statusText.value;

function run(event, content = 'x') {
  const status = createPageStatus();
  const conversationId = ref('before');
  const answer = { role: 'assistant', content };
  applyStreamEvent({ conversationId, status }, answer, event);
  return {
    conversationId: conversationId.value,
    statusText: status.statusText.value,
    errorMessage: status.errorMessage.value,
    content: answer.content,
  };
}

const unchanged = { conversationId: 'before', statusText: WELCOME, errorMessage: '', content: 'x' };

describe('applyStreamEvent', () => {
  const cases = [
    {
      name: 'text_delta appends',
      event: { type: 'text_delta', text: 'yz' },
      change: { content: 'xyz' },
    },
    {
      name: 'insight_card adds its title and body on lines of their own',
      event: { type: 'insight_card', card: { title: 'A', body: 'B' } },
      change: { content: 'x\nA\nB\n' },
    },
    {
      name: 'done takes the conversation',
      event: { type: 'done', conversationId: 'c-2' },
      change: { conversationId: 'c-2' },
    },
    {
      name: 'done without an identifier forgets it',
      event: { type: 'done' },
      change: { conversationId: null },
    },
    {
      name: 'tool_call prefers the summary',
      event: { type: 'tool_call', summary: 'findings', tool: 't', name: 'n' },
      change: { statusText: 'Checking findings…' },
    },
    {
      name: 'tool_start with an empty summary shows the tool',
      event: { type: 'tool_start', summary: '', tool: 'playtests', name: 'n' },
      change: { statusText: 'Checking playtests…' },
    },
    {
      name: 'tool_start with only a name',
      event: { type: 'tool_start', name: 'list_games' },
      change: { statusText: 'Checking list_games…' },
    },
    {
      name: 'error shows its text',
      event: { type: 'error', error: 'Stopped.' },
      change: { errorMessage: 'Stopped.' },
    },
    { name: 'an unknown type', event: { type: 'heartbeat', text: 'no' }, change: {} },
    { name: 'text_delta without text', event: { type: 'text_delta' }, change: {} },
    { name: 'a tool event naming nothing', event: { type: 'tool_call', summary: '' }, change: {} },
    { name: 'insight_card without a card', event: { type: 'insight_card' }, change: {} },
    { name: 'error without a text', event: { type: 'error' }, change: {} },
    { name: 'a value that is no object', event: 'text_delta', change: {} },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(run(c.event)).toEqual({ ...unchanged, ...c.change });
    });
  }
});
