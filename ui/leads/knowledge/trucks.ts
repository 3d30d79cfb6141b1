// The trucks the handbook describes, in one table: the length the trade
// calls each by, its inside measures and its usual load. Volumes follow from
// the measures, and prices from the order card's length classes, so no
// figure of the handbook is written twice.

export interface Truck {
  /** The length it is called by ("4.2", "13.75"); its price class follows from it. */
  metres: number;
  /** Inside length, width and height in metres. */
  inside: readonly [number, number, number];
  /** The usual legal load, as brokers say it. */
  load: string;
  /** The body it mostly is, said after its measures. */
  body?: string;
  /** A four-axle 9.6, which is quoted above its class. */
  fourAxle?: true;
}

export const TRUCKS = {
  narrow42: { metres: 4.2, inside: [4.1, 2.1, 2.0], load: '2 吨上下' },
  wide42: { metres: 4.2, inside: [4.2, 2.3, 2.2], load: '3–5 吨' },
  m52: { metres: 5.2, inside: [5.2, 2.2, 2.2], load: '5–8 吨' },
  m68: { metres: 6.8, inside: [6.8, 2.4, 2.5], load: '8–12 吨' },
  m76: { metres: 7.6, inside: [7.6, 2.4, 2.5], load: '10–12 吨' },
  m77: { metres: 7.7, inside: [7.7, 2.4, 2.6], load: '12–15 吨' },
  m87: { metres: 8.7, inside: [8.7, 2.45, 2.6], load: '15–18 吨' },
  m96: { metres: 9.6, inside: [9.6, 2.3, 2.5], load: '12–15 吨' },
  m96FourAxle: { metres: 9.6, inside: [9.6, 2.4, 2.6], load: '18 吨上下', fourAxle: true },
  m13: { metres: 13, inside: [13, 2.4, 2.6], load: '30 吨上下' },
  m1375: { metres: 13.75, inside: [13.75, 2.45, 2.7], load: '30–32 吨' },
  m175: { metres: 17.5, inside: [17.5, 3, 3], load: '30–35 吨', body: '高低板' },
} as const satisfies Record<string, Truck>;

/**
 * The side of the square pallet many shippers load (1.1 m): two side by
 * side take 2.2 m, more than a narrow 4.2 is wide inside.
 */
export const PALLET_SIDE = 1.1;

/** Cubic metres inside. */
export function volume(truck: Truck): number {
  const [length, width, height] = truck.inside;
  return length * width * height;
}

/** The inside measures as written on a spec sheet: "6.8×2.4×2.5". */
export function insideText(truck: Truck): string {
  return truck.inside.join('×');
}
