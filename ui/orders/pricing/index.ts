// The order's reference card ("本单参考") for the order detail's
// `referenceCard` slot. It reads only the order it is given and fetches
// nothing; its one effect outside is the clipboard.

export { ReferenceCard } from './ReferenceCard';
