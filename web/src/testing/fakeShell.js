// A stand-in for the desktop shell's script message handler, for tests and page previews.
//
// It records every call the page makes and answers as scripted. `script` maps a command name to
// an outcome, or to a list of outcomes taken one per call: { ok: value }, { error: text }, either
// of them with `events` (messages sent on the call's channel, then its end message, before the
// answer), or a function of (args) returning one; a function that throws makes the post reject
// with what it threw. A call with no outcome left stays unanswered until the test answers it with
// answer() or fail(), which also take the events to send first.
//
// The function must stay self-contained: a browser driver serialises it into the page.
export function installFakeShell(script = {}) {
  const scope = globalThis;
  const calls = [];
  const queues = {};
  for (const [name, entry] of Object.entries(script))
    queues[name] = Array.isArray(entry) ? [...entry] : entry;

  function deliver(channelId, index, end, message) {
    scope.__kolvaChannel(channelId, JSON.stringify([[index, end ? 1 : 0, end ? null : message]]));
  }

  function settle(call, outcome) {
    if (call.answered) throw new Error(`${call.cmd} was answered twice`);
    call.answered = true;
    const channelId = call.args?.events?.__channel;
    if (outcome.events && channelId !== undefined) {
      outcome.events.forEach((event, index) => deliver(channelId, index, false, event));
      deliver(channelId, outcome.events.length, true);
    }
    call.reply(
      JSON.stringify(
        Object.hasOwn(outcome, 'error') ? { error: outcome.error } : { ok: outcome.ok ?? null },
      ),
    );
  }

  function nextOutcome(call) {
    const entry = queues[call.cmd];
    const outcome = Array.isArray(entry) ? entry.shift() : entry;
    return typeof outcome === 'function' ? outcome(call.args) : outcome;
  }

  const handler = {
    calls,
    postMessage(text) {
      const { cmd, args } = JSON.parse(text);
      // Like the desktop shell, the reply text is the message of the rejection.
      return new Promise((resolve, reject) => {
        const call = { cmd, args, answered: false, reply: (text) => reject(new Error(text)) };
        calls.push(call);
        const outcome = nextOutcome(call);
        if (outcome !== undefined) queueMicrotask(() => settle(call, outcome));
      });
    },
  };
  scope.webkit = { messageHandlers: { kolva: handler } };

  function open(cmd) {
    const call = calls.find((c) => c.cmd === cmd && !c.answered);
    if (!call) throw new Error(`no unanswered ${cmd} call`);
    return call;
  }

  function channelOf(cmd) {
    const call = calls.findLast((c) => c.cmd === cmd);
    if (!call) throw new Error(`no ${cmd} call`);
    return call.args.events.__channel;
  }

  return {
    calls,
    names: () => calls.map((c) => c.cmd),
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd),
    open,
    answer: (cmd, ok = null, events) => settle(open(cmd), { ok, events }),
    fail: (cmd, error, events) => settle(open(cmd), { error, events }),
    // Sends one numbered message, or the end message, on the channel of the latest call of cmd,
    // also after that call was answered.
    send: (cmd, index, message) => deliver(channelOf(cmd), index, false, message),
    end: (cmd, index) => deliver(channelOf(cmd), index, true),
    uninstall: () => {
      delete scope.webkit;
    },
  };
}
