// The orders module as the rest of the interface sees it; no other folder
// imports a file of ui/orders but this one.
//
// - `OrdersView`: the "订单" screen (tabs, filters, order cards, the order
//   detail and the approvals). It takes the shell's order focus and hands it
//   back through `onFocusConsumed`; other areas plug pieces into the detail
//   through `detailSlots` and the self-entered order dialog through
//   `entryDialog`, so this module never imports theirs.
// - `ClaimFeed`: the claim feed ("实时货源"), for the leads view (embedded)
//   and the workbench (with `onBack`, as a screen of its own). A clicked row
//   goes to `onOpenOrder`; the host opens the orders view on that order.
// - `Order` and `normalizeOrder`: the order record and its reader, for areas
//   whose answers carry orders.
// - `OrderEntryDialog`: "录入订单", for the shell to hand the view as its
//   `entryDialog`.
// - `ReferenceCard`: the order's "本单参考" card, for the shell to plug into
//   the detail as its `referenceCard`.
// - `LENGTH_CLASSES` and `COLD_RATES`: the card's truck-length classes and
//   refrigerated rates, for the handbook, whose figures must match the card's.
// - `RecommendationsCard`: the order's "推荐司机" card with its CSV export,
//   for the shell to plug into the detail as its `driverRecommendations`.
// - `AssignDriverDialog`: "配车", for the shell to plug into the detail as
//   its `driverAssignDialog`; `DriverFinder` ("找司机", with `onBack`) for
//   the workbench.
// - `ReviewItem` and `normalizeReviewItems`: an approval waiting for a manager
//   and the reader of a GET /reviews/pending list, for the workbench's
//   approval lane.
// - `WorkScoreScreen` (with `onBack`, for "返回") and `WorkScoreBadge` (with
//   `onOpen`): the work score for the workbench, the leads view and the
//   account page; each loads once when created.
// - `ShipperLookup` ("查货主"), `Watchlist` ("关注", opening leads and orders
//   through `onOpenLead`/`onOpenOrder`) and `ManualDealForm` ("录业绩"): the
//   workbench's screens, each with `onBack`.
// - `TeamScreen` ("团队管理", with `onBack` and `onOpenReviews`, which opens
//   the orders view on its approvals tab): the manager's desk for the workbench.
// - For the window's quick search, which asks every tab as the list's own
//   search box does: `fetchOrders` with `buildOrdersQuery` over
//   `INITIAL_FILTERS` (a number goes as `phone` and inside `q`),
//   `visibleOrderTabs`, and the card's lines as the list draws them
//   (`routeText`, `cardPartyLine`, `cardNumberLine`, the badge of `orderTone`).

export { ClaimFeed, type ClaimFeedProps } from './ClaimFeed';
export { fetchOrders } from './api';
export {
  buildOrdersQuery,
  cardNumberLine,
  cardPartyLine,
  INITIAL_FILTERS,
  orderTone,
  routeText,
  visibleOrderTabs,
  type OrderTab,
} from './listing';
export { AssignDriverDialog, type AssignDriverDialogProps } from './drivers/AssignDriverDialog';
export { DriverFinder, type DriverFinderProps } from './drivers/DriverFinder';
export type { DriverSeed, OrderDetailSlots } from './detail';
export { OrderEntryDialog } from './entry';
export { ShipperLookup, type ShipperLookupProps } from './lookup';
export { ManualDealForm, type ManualDealFormProps } from './manualDeal';
export { normalizeOrder, normalizeReviewItems, type Order, type ReviewItem } from './model';
export { OrdersView, type OrdersViewProps } from './OrdersView';
export { ReferenceCard } from './pricing';
export { COLD_RATES, LENGTH_CLASSES, type LengthClass } from './pricing/pricing';
export { CONFIRMATION_LABELS, CONFIRMATION_TERMS, CONFIRMATION_TITLE, FOUR_AXLE_96 } from './pricing';
export { TeamScreen, type TeamScreenProps } from './team';
export { RecommendationsCard } from './drivers/RecommendationsCard';
export { Watchlist, type WatchlistProps } from './watchlist';
export { WorkScoreBadge, type WorkScoreBadgeProps } from './workScore/WorkScoreBadge';
export { WorkScoreScreen, type WorkScoreScreenProps } from './workScore/WorkScoreScreen';
