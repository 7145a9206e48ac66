// A press on a bird is a click, which opens or closes the panel, unless it travels 4 pixels,
// which makes it a window drag. The perch's birds share one gesture: one press at a time.

import { useWindowDrag } from './windowDrag.js';
import { useWindowModes } from './windowModes.js';

// How far a press on a bird must travel, in CSS pixels, before it moves the window.
const DRAG_DISTANCE = 4;

export function useBirdGesture() {
  const { togglePanel } = useWindowModes();
  const { dragWindow } = useWindowDrag();
  // The client position and pointer of a primary-button press that may become a drag.
  let pointerStart = null;
  // The current press became a window drag; it stays set until the next press.
  let dragged = false;

  function onPointerDown(event) {
    if (event.button !== 0 || !event.isPrimary) return;
    dragged = false;
    pointerStart = { x: event.clientX, y: event.clientY, pointerId: event.pointerId };
    event.currentTarget?.setPointerCapture?.(event.pointerId);
  }

  function onPointerMove(event) {
    const start = pointerStart;
    if (start === null || event.pointerId !== start.pointerId || (event.buttons & 1) === 0) return;
    if (Math.hypot(event.clientX - start.x, event.clientY - start.y) < DRAG_DISTANCE) return;
    dragged = true;
    pointerStart = null;
    const button = event.currentTarget;
    if (button?.hasPointerCapture?.(event.pointerId)) button.releasePointerCapture(event.pointerId);
    dragWindow();
  }

  function onPointerEnd() {
    pointerStart = null;
  }

  // A keyboard click (click count 0) always toggles; after a drag the press's own click does not.
  function onClick(event) {
    if (event.detail === 0 || !dragged) togglePanel();
  }

  return { onPointerDown, onPointerMove, onPointerEnd, onClick };
}
