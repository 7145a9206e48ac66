// The chat: the studio's games and the chosen one, the conversation, and the billed question
// under way or left unfinished. Its steps ask (a new question or the recovery of an unfinished
// one), start a new chat, dismiss a recovery and choose a game.

import { computed, ref } from 'vue';
import { Channel, invoke } from '../bridge.js';
import { newRequestId } from './requestId.js';
import { applyStreamEvent } from './streamEvents.js';
import { pageContext } from './pageContext.js';

const RECOVERY_WARNING =
  'This question may already have been charged. Recover it using the same request ID.';

// An entry of the service's games list that the page can show and ask about.
function isGame(entry) {
  return entry !== null && typeof entry === 'object' && typeof entry.gameId === 'string';
}

// `form` is the connection form, whose mode tells a hosted chat from a byok one.
export function createChat(status, form) {
  const { busy, errorMessage } = status;
  // The studio's games as the `games` command gave them; questions go to the selected one.
  const games = ref([]);
  const selectedGameId = ref('');
  const gameListOpen = ref(false);
  const questionDraft = ref('');
  // Messages of `role` (user or assistant) and `content`.
  const chatLog = ref([]);
  // The identifier that the last `done` event gave; null opens a new conversation.
  const conversationId = ref(null);
  // The billed question under way or left unfinished: question, gameId, conversationId and
  // requestId. While it is set, no new question, new chat, game change or disconnect.
  const pendingQuestion = ref(null);

  const hosted = computed(() => form.mode !== 'byok');
  // The Ask button, Enter and ask() send a new question only when this holds.
  const canAsk = computed(
    () =>
      !busy.value &&
      pendingQuestion.value === null &&
      questionDraft.value.trim() !== '' &&
      (!hosted.value || selectedGameId.value !== ''),
  );
  // The error banner offers to resend an unfinished hosted question with its request ID.
  const recoveryOffered = computed(
    () =>
      errorMessage.value !== '' && pendingQuestion.value !== null && hosted.value && !busy.value,
  );
  // While a question runs or one is left unfinished, the conversation cannot be replaced: New
  // chat, the game picker and its games are disabled.
  const conversationLocked = computed(() => busy.value || pendingQuestion.value !== null);

  function newChat() {
    chatLog.value = [];
    conversationId.value = null;
    pendingQuestion.value = null;
    errorMessage.value = '';
  }

  // The earlier messages that byok_chat gets, empty ones (such as a failed answer) left out.
  function historyOf(log) {
    return log
      .filter((message) => message.content !== '')
      .map((message) => ({ role: message.role, content: message.content }));
  }

  // Puts the question into the log and returns the assistant message that the answer fills.
  function prepareAnswer(recover, question) {
    const log = chatLog.value;
    if (recover) {
      const last = log.at(-1);
      if (last?.role === 'assistant') last.content = '';
      else log.push({ role: 'assistant', content: '' });
    } else {
      pendingQuestion.value = {
        question,
        gameId: selectedGameId.value,
        conversationId: conversationId.value,
        requestId: newRequestId(),
      };
      log.push({ role: 'user', content: question });
      questionDraft.value = '';
      log.push({ role: 'assistant', content: '' });
    }
    return log.at(-1);
  }

  async function sendQuestion(question, history, answer) {
    const events = new Channel((event) =>
      applyStreamEvent({ conversationId, status }, answer, event),
    );
    if (!hosted.value) {
      const text = await invoke('byok_chat', { question, history, events });
      answer.content = typeof text === 'string' ? text : '';
      return;
    }
    const request = pendingQuestion.value;
    await invoke('hosted_chat', {
      question: request.question,
      gameId: request.gameId,
      conversationId: request.conversationId,
      requestId: request.requestId,
      events,
    });
    await invoke('clear_pending', { requestId: request.requestId });
  }

  // A new question (the composer's submit and its Enter key), or with `recover` the unfinished
  // one again, with the same request ID.
  async function ask(recover = false) {
    if (recover ? busy.value || pendingQuestion.value === null : !canAsk.value) return;
    busy.value = true;
    errorMessage.value = '';
    status.report('asking');
    const question = recover ? pendingQuestion.value.question : questionDraft.value.trim();
    const history = historyOf(chatLog.value);
    const answer = prepareAnswer(recover, question);
    try {
      await sendQuestion(question, history, answer);
      pendingQuestion.value = null;
      status.report('answered');
    } catch (failure) {
      status.showFailure(failure);
      status.report('failed');
      // Only a hosted question is kept for recovery; a byok one is not billed by the service.
      if (!hosted.value) pendingQuestion.value = null;
    } finally {
      busy.value = false;
    }
  }

  async function dismissRecovery() {
    const pending = pendingQuestion.value;
    if (pending === null) return;
    try {
      await invoke('clear_pending', { requestId: pending.requestId });
      newChat();
      status.report('dismissed');
    } catch (failure) {
      status.showFailure(failure);
    }
  }

  function toggleGameList() {
    if (conversationLocked.value) return;
    gameListOpen.value = !gameListOpen.value;
  }

  // A game change always starts a new conversation.
  function chooseGame(gameId) {
    if (conversationLocked.value) return;
    selectedGameId.value = gameId;
    gameListOpen.value = false;
    newChat();
  }

  // An entry that is not an object with a text gameId is skipped; the first game is selected.
  async function loadGames() {
    const answer = await invoke('games');
    const entries = Array.isArray(answer?.games) ? answer.games : [];
    games.value = entries.filter(isGame);
    selectedGameId.value = games.value[0]?.gameId ?? '';
  }

  // Takes up the unfinished hosted question that the back end kept, if there is one, and
  // offers its recovery. Catches nothing: the step that ran it shows the failure.
  async function restoreUnfinished() {
    const pending = await invoke('pending_request');
    if (pending === null || typeof pending !== 'object') return;
    pendingQuestion.value = {
      question: pending.question,
      gameId: pending.gameId,
      conversationId: pending.conversationId ?? null,
      requestId: pending.requestId,
    };
    selectedGameId.value = pending.gameId;
    conversationId.value = pending.conversationId ?? null;
    chatLog.value = [
      { role: 'user', content: pending.question },
      { role: 'assistant', content: '' },
    ];
    status.report('recovered');
    errorMessage.value = RECOVERY_WARNING;
  }

  return {
    games,
    selectedGameId,
    gameListOpen,
    questionDraft,
    chatLog,
    conversationId,
    pendingQuestion,
    hosted,
    canAsk,
    recoveryOffered,
    conversationLocked,
    newChat,
    ask,
    dismissRecovery,
    toggleGameList,
    chooseGame,
    loadGames,
    restoreUnfinished,
  };
}

const context = pageContext('chat');

export function provideChat(status, form) {
  return context.provide(createChat(status, form));
}

export const useChat = context.use;
