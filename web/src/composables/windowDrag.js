// Moving the window by the page: the shell starts the native drag of the page's own window.

import { startDragging } from '../bridge.js';
import { usePageStatus } from './pageStatus.js';

const DRAG_FAILED = 'Could not move the window. Try dragging again.';

export function useWindowDrag() {
  const status = usePageStatus();

  // Outside the desktop shell there is no window to move.
  async function dragWindow() {
    if (!status.inDesktopShell) return;
    try {
      await startDragging();
    } catch {
      status.errorMessage.value = DRAG_FAILED;
    }
  }

  // For a mouse press on a drag handle: only the primary button moves the window.
  function startWindowDrag(event) {
    if (event.button !== 0) return;
    dragWindow();
  }

  return { dragWindow, startWindowDrag };
}
