// The birds' sprite sheets and the timing of their movements.

import vessikIdle from '../assets/kolvas/vessik-idle.png';
import vessikLook from '../assets/kolvas/vessik-look.png';
import vessikReaction from '../assets/kolvas/vessik-reaction.png';
import vessikHop from '../assets/kolvas/vessik-hop.png';
import vessikFlight from '../assets/kolvas/vessik-flight.png';
import vessikStretch from '../assets/kolvas/vessik-stretch.png';
import lorrinIdle from '../assets/kolvas/lorrin-idle.png';
import lorrinLook from '../assets/kolvas/lorrin-look.png';
import lorrinReaction from '../assets/kolvas/lorrin-reaction.png';
import lorrinHop from '../assets/kolvas/lorrin-hop.png';
import lorrinFlight from '../assets/kolvas/lorrin-flight.png';
import lorrinStretch from '../assets/kolvas/lorrin-stretch.png';

// All twelve sheets are packaged; the page draws idle, look and (vessik only) reaction.
const SHEETS = {
  vessik: {
    idle: vessikIdle,
    look: vessikLook,
    reaction: vessikReaction,
    hop: vessikHop,
    flight: vessikFlight,
    stretch: vessikStretch,
  },
  lorrin: {
    idle: lorrinIdle,
    look: lorrinLook,
    reaction: lorrinReaction,
    hop: lorrinHop,
    flight: lorrinFlight,
    stretch: lorrinStretch,
  },
};

export function sheetPath(bird, action) {
  return SHEETS[bird][action];
}

export function spriteLabel(bird) {
  return bird === 'vessik'
    ? 'Vessik, an amber-eyed indigo kolva'
    : 'Lorrin, a blue-eyed violet kolva';
}

// Steps of [frame, milliseconds]; the look leaves out frame 5 and the reaction frames 4 to 6.
export const SEQUENCES = {
  blink: {
    action: 'idle',
    steps: [
      [2, 70],
      [3, 110],
      [4, 70],
      [5, 100],
    ],
  },
  look: {
    action: 'look',
    steps: [
      [0, 100],
      [1, 180],
      [2, 600],
      [3, 400],
      [4, 500],
      [6, 200],
      [7, 200],
    ],
  },
  reaction: {
    action: 'reaction',
    steps: [
      [0, 150],
      [1, 350],
      [2, 500],
      [3, 350],
      [7, 200],
    ],
  },
};

// lorrin is the calmer bird: each step lasts 1.2 times as long (kept in whole milliseconds).
export function stepTime(bird, ms) {
  return bird === 'lorrin' ? (ms * 6) / 5 : ms;
}

// Time at rest before the next flourish: a fixed part and up to eight seconds more.
export function restDelay(bird, random = Math.random) {
  return (bird === 'vessik' ? 12000 : 18000) + random() * 8000;
}
