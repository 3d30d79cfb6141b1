// The employee handbook ("员工知识库") for the workbench: `KnowledgeView`
// ({onBack}) shows the module list with its search and the module pages. Its
// content is compiled in; it calls no host command.

export { KnowledgeView, type KnowledgeViewProps } from './KnowledgeView';
