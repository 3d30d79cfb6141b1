import { createRoot } from 'react-dom/client';
import { applyCareMode } from './care';
import { afterNextPaint } from './paintMarks';
import { Root } from './Root';

// Start-up order: the care-mode type size before anything is drawn, then the
// root view, then, once the first screen is in the window, the stored
// reminders. Their code is the leads module's, which comes in the module
// views' chunk rather than in the entry the login form waits for.
applyCareMode();

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(<Root />);
}

afterNextPaint(() => {
  import('../leads').then(
    (leads) => leads.rearmReminders(),
    // The chunk is part of the program; the shell's own load starts the page
    // again when it cannot be had.
    () => undefined,
  );
});
