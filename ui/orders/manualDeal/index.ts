// The manual deal form ("录业绩") for the workbench, with `onBack` for "返回"
// and an optional `initialSource` (a deal source key; anything else starts
// on "其他"). It fetches nothing on opening.

export { ManualDealForm, type ManualDealFormProps } from './ManualDealForm';
