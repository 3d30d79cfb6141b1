// What the order detail is given by the orders view, and the pieces that
// later parts of the interface plug into it.

import type { ComponentType } from 'react';
import type { Order } from '../model';

/** A driver picked from the recommendations, to fill the assignment dialog with. */
export interface DriverSeed {
  phone: string;
  name: string;
  plate: string;
}

/**
 * Pieces of the detail that live elsewhere. An absent piece is not shown, and
 * a button that would only open an absent dialog is hidden.
 */
export interface OrderDetailSlots {
  driverRecommendations?: ComponentType<{
    order: Order;
    onPick: (seed: DriverSeed) => void;
    onNotice: (text: string, tone: NoticeTone) => void;
  }>;
  driverAssignDialog?: ComponentType<{
    order: Order;
    seed: DriverSeed | null;
    onClose: () => void;
    onAssigned: () => void;
  }>;
  referenceCard?: ComponentType<{ order: Order }>;
  leadFeedbackPanel?: ComponentType<{ order: Order; onSaved: (text: string) => void }>;
  contactResultDialog?: ComponentType<{
    order: Order;
    onClose: () => void;
    onSaved: (text: string) => void;
    onFindTruck: () => void;
    onCorrection: (reason: string) => void;
  }>;
}

/** How the orders view's notice banner shows a text. */
export type NoticeTone = 'ok' | 'bad';
