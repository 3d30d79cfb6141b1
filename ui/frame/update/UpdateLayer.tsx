// The update dialog's place in the root view's top layer.
export function UpdateLayer() {
  return null;
}
