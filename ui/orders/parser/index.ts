// The order text parser as the rest of the interface sees it.
//
// - `parseOrderText(text, today)`: the order form's fields read from a pasted
//   chat message. Pure: `today` is the UTC+8 date ("YYYY-MM-DD") that
//   relative days ("明天", "下周三") count from; it reads no clock, calls no
//   backend and never throws, whatever the text (a whole chat log included).
//   Texts come back trimmed; `phone` holds digits only; `weight`, `length`
//   and `freight` are a number text or ""; `time` is "YYYY-MM-DD" or "".
// - `readLength(text)`: a truck length in metres the way the parser reads
//   one ("9米6" is 9.6, else the first number), for anything else that reads
//   a length from an order's text.
// - `weightFieldText(text)`, `freightFieldText(text)`: a weight or freight
//   typed into a field of its own, read as a pasted one is ("20吨" is 20,
//   "1.2万" 12000, "8,000元" 8000): the number text, "" when blank, undefined
//   when the text is no such figure, so typing and pasting agree.

export { type OrderParse, parseOrderText } from './parseOrderText';
export { freightFieldText, readLength, weightFieldText } from './readings';
