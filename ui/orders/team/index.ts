// The manager's desk ("团队管理") for the workbench's "team" page: it is
// given the way back and the way to the orders view's approvals tab.

export { TeamScreen, type TeamScreenProps } from './TeamScreen';
