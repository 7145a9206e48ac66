// The page's side of the desktop shell's command interface.
//
// A call posts the text {"cmd": name, "args": {...}} to the shell's script message handler and
// gets exactly one reply, the text {"ok": value} or {"error": text}; the promise resolves with
// the value or rejects with the text. The reply text comes back as the message of the handler's
// rejection, WebKit's error reply: a plain string, which the shell can send at any time without
// making a value in a script engine of its own. A Channel travels inside the arguments as
// {"__channel": id}; the shell hands its messages back by calling the page function below with
// (id, batch), where batch is the JSON text of an array of [index, end, message] entries: index
// counts from 0, end is 1 on the end message, which carries the number after the last message.

const HANDLER = 'kolva';
const DELIVER = '__kolvaChannel';

function messageHandler() {
  return globalThis.webkit?.messageHandlers?.[HANDLER];
}

// True when the page runs inside the desktop shell (its message handler exists).
export function inDesktopShell() {
  return typeof messageHandler()?.postMessage === 'function';
}

// Calls the shell's command `name` with the JSON object `args`.
export async function invoke(name, args = {}) {
  const handler = messageHandler();
  if (typeof handler?.postMessage !== 'function') {
    throw 'Not running in the desktop shell';
  }
  const reply = await shellReply(handler, JSON.stringify({ cmd: name, args }));
  if (Object.hasOwn(reply, 'error')) throw reply.error;
  return reply.ok;
}

// The shell's reply, read from the message of the handler's rejection. Any other rejection, the
// engine's own, is passed on as it is.
async function shellReply(handler, message) {
  try {
    await handler.postMessage(message);
  } catch (error) {
    const reply = replyOf(error?.message);
    if (reply) return reply;
    throw error;
  }
  // Only a reply the shell let go of unanswered resolves.
  throw 'The desktop shell gave no answer';
}

function replyOf(text) {
  if (typeof text !== 'string') return null;
  let reply;
  try {
    reply = JSON.parse(text);
  } catch {
    return null;
  }
  const isReply =
    typeof reply === 'object' &&
    reply !== null &&
    (Object.hasOwn(reply, 'ok') || Object.hasOwn(reply, 'error'));
  return isReply ? reply : null;
}

// The shell's own window commands for the page's window.
export function closeWindow() {
  return invoke('plugin:window|close');
}

export function startDragging() {
  return invoke('plugin:window|start_dragging');
}

const channels = new Map();
let nextChannelId = 1;

// An ordered stream of messages from the back end. `onMessage` gets each message once, in the
// order the back end sent them; `ended` resolves with the message count after the last one.
export class Channel {
  constructor(onMessage = () => {}) {
    this.id = nextChannelId++;
    this.onMessage = onMessage;
    this.next = 0;
    this.endIndex = null;
    this.early = new Map();
    this.ended = new Promise((resolve) => {
      this.resolveEnded = resolve;
    });
    channels.set(this.id, this);
  }

  toJSON() {
    return { __channel: this.id };
  }

  receive(index, end, message) {
    if (end) {
      this.endIndex = index;
    } else if (index >= this.next && !this.early.has(index)) {
      this.early.set(index, message);
    }
    while (this.early.has(this.next)) {
      const message = this.early.get(this.next);
      this.early.delete(this.next);
      this.next += 1;
      try {
        this.onMessage(message);
      } catch (error) {
        // One failing handler must not stall the messages behind it.
        console.error(error);
      }
    }
    if (this.endIndex !== null && this.next >= this.endIndex) {
      channels.delete(this.id);
      this.resolveEnded(this.next);
    }
  }
}

// Called by the shell with values as arguments, never with script text built from them.
Object.defineProperty(globalThis, DELIVER, {
  value(id, batch) {
    const channel = channels.get(id);
    if (!channel) return;
    for (const [index, end, message] of JSON.parse(batch))
      channel.receive(index, end === 1, message);
  },
  configurable: false,
  enumerable: false,
  writable: false,
});
