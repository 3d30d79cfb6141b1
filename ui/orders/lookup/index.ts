// The shipper lookup screen ("查货主") for the workbench, with `onBack` for
// "返回"; it loads the current lookup once when created.

export { ShipperLookup, type ShipperLookupProps } from './ShipperLookup';
