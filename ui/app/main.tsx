import { createRoot } from 'react-dom/client';
import { rearmReminders } from '../leads';
import { applyCareMode } from '../frame/care';
import { Root } from './Root';

// Start-up order: the care-mode type size before anything is drawn, then the
// stored reminders, then the root view.
applyCareMode();
rearmReminders();

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(<Root />);
}
