import { asNumber, asObject, asOptionalNumber } from '../../frame/helpers';

export interface Badges {
  message: number;
  workbench: number;
  pending: number;
}

export const NO_BADGES: Badges = { message: 0, workbench: 0, pending: 0 };

/** Reads a GET /me/badges answer. */
export function readBadges(answer: unknown): Badges {
  const a = asObject(answer) ?? {};
  return {
    message: asOptionalNumber(a.messageBadge) ?? asNumber(a.unreadNotifications),
    workbench: asNumber(a.workbenchBadge),
    pending: asNumber(a.pendingAcceptCount),
  };
}

/** The text of a rail badge, or null when none is shown. */
export function badgeText(count: number): string | null {
  if (!(count > 0)) return null;
  return count > 99 ? '99+' : String(count);
}
