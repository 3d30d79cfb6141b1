// A fault while drawing one view or one layer of dialogs stays inside it.
// Without a boundary React takes the whole window down with it: the rail, the
// lock screen and every other view go blank, and a fault that comes back with
// the same answer blanks the window again after each restart. The boundary
// shows "页面出错了" where the part was, with "重新加载" to build it afresh,
// and writes the fault with its stack to the console.

import { Component, Fragment, type ErrorInfo, type ReactNode } from 'react';
import { Modal } from './components';
import '../style/fault.css';

export const FAULT_TEXT = '页面出错了';

interface FaultBoundaryProps {
  children: ReactNode;
  /**
   * For a layer of dialogs over the page: the fault then shows as a dialog of
   * its own, and closing it gives the layer up (the page under it stays) and
   * tells the owner through this.
   */
  onClose?: () => void;
}

interface FaultBoundaryState {
  failed: boolean;
  /** The layer was given up after a fault: nothing is drawn any more. */
  closed: boolean;
  /** Raised by each "重新加载": the part is built afresh, with none of its old state. */
  round: number;
}

export class FaultBoundary extends Component<FaultBoundaryProps, FaultBoundaryState> {
  state: FaultBoundaryState = { failed: false, closed: false, round: 0 };

  static getDerivedStateFromError(): Partial<FaultBoundaryState> {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const stack = error instanceof Error ? (error.stack ?? String(error)) : String(error);
    console.error(`${FAULT_TEXT}: ${stack}`, info.componentStack ?? '');
  }

  private reload = () => {
    this.setState((s) => ({ failed: false, round: s.round + 1 }));
  };

  private close = () => {
    this.setState({ closed: true });
    this.props.onClose?.();
  };

  render(): ReactNode {
    const { children, onClose } = this.props;
    if (this.state.closed) return null;
    if (!this.state.failed) return <Fragment key={this.state.round}>{children}</Fragment>;
    const reload = (
      <button type="button" className="btn primary" onClick={this.reload}>
        重新加载
      </button>
    );
    if (onClose) {
      return (
        <Modal title={FAULT_TEXT} onClose={this.close} className="stack">
          <div className="fault-dialog">{reload}</div>
        </Modal>
      );
    }
    return (
      <div className="fault" role="alert">
        <p>{FAULT_TEXT}</p>
        {reload}
      </div>
    );
  }
}
