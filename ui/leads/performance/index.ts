// The performance page ("业绩") for the workbench's "perf" page. A recent
// deal's row goes to `onOpenOrder` (order id); "录业绩" shows only when
// `onManualDeal` is given. `onBack` is "返回".

export { PerformanceView, type PerformanceViewProps } from './PerformanceView';
