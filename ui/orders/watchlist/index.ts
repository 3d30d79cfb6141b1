// The watchlist screen ("关注") for the workbench: `onOpenLead` gets a
// channel (never empty) and a lead id, `onOpenOrder` an order id; the host
// decides where they open. It loads the watchlist once when created.

export { Watchlist, type WatchlistProps } from './Watchlist';
