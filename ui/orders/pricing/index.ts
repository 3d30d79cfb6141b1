// The order's reference card ("本单参考") for the order detail's
// `referenceCard` slot. It reads only the order it is given and fetches
// nothing; its one effect outside is the clipboard.
//
// For the handbook, whose figures and blank confirmation text must match the
// card's: the fixed part of the confirmation text (`CONFIRMATION_TITLE`,
// `CONFIRMATION_LABELS`, `CONFIRMATION_TERMS`) and the four-axle 9.6 that
// heavy loads are quoted at (`FOUR_AXLE_96`).

export { ReferenceCard } from './ReferenceCard';
export { CONFIRMATION_LABELS, CONFIRMATION_TERMS, CONFIRMATION_TITLE } from './confirmation';
export { FOUR_AXLE_96 } from './pricing';
