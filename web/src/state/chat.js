// The chat view's steps: asking (a new question or the recovery of an unfinished one), starting
// a new chat, dismissing a recovery and choosing a game.

import { computed } from 'vue';
import { Channel, invoke } from '../bridge.js';
import { failureText } from './failure.js';
import { newRequestId } from './requestId.js';
import { applyStreamEvent } from './streamEvents.js';

export function chatSteps(page) {
  const { state } = page;

  const hosted = computed(() => state.mode !== 'byok');
  // The Ask button and Enter send a new question only when this holds.
  const canAsk = computed(
    () =>
      !state.busy &&
      state.pendingQuestion === null &&
      state.questionDraft.trim() !== '' &&
      (!hosted.value || state.selectedGameId !== ''),
  );
  // The error banner offers to resend an unfinished hosted question with its request ID.
  const recoveryOffered = computed(
    () =>
      state.errorMessage !== '' && state.pendingQuestion !== null && hosted.value && !state.busy,
  );

  function newChat() {
    state.chatLog = [];
    state.conversationId = null;
    state.pendingQuestion = null;
    state.errorMessage = '';
  }

  // The earlier messages that byok_chat gets, empty ones (such as a failed answer) left out.
  function historyOf(log) {
    return log
      .filter((message) => message.content !== '')
      .map((message) => ({ role: message.role, content: message.content }));
  }

  // Puts the question into the log and returns the assistant message that the answer fills.
  function prepareAnswer(recover, question) {
    if (recover) {
      const last = state.chatLog.at(-1);
      if (last?.role === 'assistant') last.content = '';
      else state.chatLog.push({ role: 'assistant', content: '' });
    } else {
      state.pendingQuestion = {
        question,
        gameId: state.selectedGameId,
        conversationId: state.conversationId,
        requestId: newRequestId(),
      };
      state.chatLog.push({ role: 'user', content: question });
      state.questionDraft = '';
      state.chatLog.push({ role: 'assistant', content: '' });
    }
    return state.chatLog.at(-1);
  }

  async function sendQuestion(question, history, answer) {
    const events = new Channel((event) => applyStreamEvent(state, answer, event));
    if (!hosted.value) {
      const text = await invoke('byok_chat', { question, history, events });
      answer.content = typeof text === 'string' ? text : '';
      return;
    }
    const request = state.pendingQuestion;
    await invoke('hosted_chat', {
      question: request.question,
      gameId: request.gameId,
      conversationId: request.conversationId,
      requestId: request.requestId,
      events,
    });
    await invoke('clear_pending', { requestId: request.requestId });
  }

  async function ask(recover = false) {
    if (state.busy) return;
    if (recover ? state.pendingQuestion === null : !canAskNew()) return;
    state.busy = true;
    state.errorMessage = '';
    state.statusText = 'Quorvantis is looking into it…';
    const question = recover ? state.pendingQuestion.question : state.questionDraft.trim();
    const history = historyOf(state.chatLog);
    const answer = prepareAnswer(recover, question);
    try {
      await sendQuestion(question, history, answer);
      state.pendingQuestion = null;
      state.statusText = 'Your answer is ready.';
    } catch (failure) {
      state.errorMessage = failureText(failure);
      state.statusText = 'Needs your attention.';
      // Only a hosted question is kept for recovery; a byok one is not billed by the service.
      if (!hosted.value) state.pendingQuestion = null;
    } finally {
      state.busy = false;
    }
  }

  function canAskNew() {
    return state.pendingQuestion === null && state.questionDraft.trim() !== '';
  }

  // The composer's submit and its Enter key: a new question, when the Ask button is enabled.
  function submitQuestion() {
    if (canAsk.value) return ask(false);
    return Promise.resolve();
  }

  async function dismissRecovery() {
    const pending = state.pendingQuestion;
    if (pending === null) return;
    try {
      await invoke('clear_pending', { requestId: pending.requestId });
      newChat();
      state.statusText = 'Recovery dismissed. New questions use a new billed request.';
    } catch (failure) {
      state.errorMessage = failureText(failure);
    }
  }

  const pickerDisabled = computed(() => state.busy || state.pendingQuestion !== null);

  function toggleGameList() {
    if (pickerDisabled.value) return;
    state.gameListOpen = !state.gameListOpen;
  }

  // A game change always starts a new conversation.
  function chooseGame(gameId) {
    if (pickerDisabled.value) return;
    state.selectedGameId = gameId;
    state.gameListOpen = false;
    newChat();
  }

  return {
    hosted,
    canAsk,
    recoveryOffered,
    pickerDisabled,
    newChat,
    ask,
    submitQuestion,
    dismissRecovery,
    toggleGameList,
    chooseGame,
  };
}
