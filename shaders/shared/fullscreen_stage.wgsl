// The vertex stage of a scene pass over the whole target: one triangle
// (fullscreen_pos, from the prelude), each fragment handed its ndc position.

struct VOut {
  @builtin(position) position: vec4<f32>,
  @location(0) ndc: vec2<f32>,
};

@vertex
fn vs_main(@builtin(vertex_index) vi: u32) -> VOut {
  let p = fullscreen_pos(vi);
  return VOut(vec4<f32>(p, 0.0, 1.0), p);
}
