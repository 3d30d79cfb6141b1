// The "快捷键" sheet (F1): the window's shortcuts, one a line.

import { Modal } from '../../frame/components';
import { SHORTCUT_LIST } from './shortcuts';

export function ShortcutSheet({ onClose }: { onClose: () => void }) {
  return (
    <Modal title="快捷键" onClose={onClose} className="shortcut-sheet">
      <dl className="shortcut-list">
        {SHORTCUT_LIST.map((s) => (
          <div key={s.keys}>
            <dt>
              <kbd>{s.keys}</kbd>
            </dt>
            <dd>{s.does}</dd>
          </div>
        ))}
      </dl>
      <p className="meta">输入框里打字时，F1 和 F5 不起作用；锁屏和更新提示时快捷键都不起作用。</p>
    </Modal>
  );
}
