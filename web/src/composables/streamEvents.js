// What one message of a chat command's event channel does to the page.

function nonEmptyText(value) {
  return typeof value === 'string' && value !== '' ? value : null;
}

// The text a tool event shows: its summary, else its tool, else its name.
function toolLabel(event) {
  return nonEmptyText(event.summary) ?? nonEmptyText(event.tool) ?? nonEmptyText(event.name);
}

function textOr(value, fallback) {
  return typeof value === 'string' ? value : fallback;
}

// Applies `event` to `answer`, the assistant message being filled, to the chat's
// `conversationId` (a ref) and to the page `status`. Unknown types, and events without the
// field their type needs, change nothing.
export function applyStreamEvent({ conversationId, status }, answer, event) {
  if (event === null || typeof event !== 'object') return;
  switch (event.type) {
    case 'text_delta':
      if (typeof event.text === 'string') answer.content += event.text;
      break;
    case 'done':
      // A missing or non-text identifier reads as null: the next question opens a new conversation.
      conversationId.value = textOr(event.conversationId, null);
      break;
    case 'tool_call':
    case 'tool_start': {
      const label = toolLabel(event);
      if (label !== null) status.report('checking', label);
      break;
    }
    case 'insight_card': {
      const card = event.card;
      if (card === null || typeof card !== 'object') break;
      answer.content += `\n${textOr(card.title, '')}\n${textOr(card.body, '')}\n`;
      break;
    }
    case 'error':
      if (nonEmptyText(event.error) !== null) status.errorMessage.value = event.error;
      break;
    default:
      break;
  }
}
