// The vertex shapes the modules draw: a full-screen triangle and a quad.
// A module takes them in with a use line (cmake/embed_shaders.cmake).

// Vertices 0, 1, 2 give (-1, -1), (3, -1), (-1, 3): one triangle over the screen.
fn fullscreen_pos(vi: u32) -> vec2<f32> {
  let x = f32((vi << 1u) & 2u) * 2.0 - 1.0;
  let y = f32(vi & 2u) * 2.0 - 1.0;
  return vec2<f32>(x, y);
}

// Corners of a quad as the triangles (0, 1, 2) and (0, 2, 3): 0 (-1, -1),
// 1 (1, -1), 2 (1, 1), 3 (-1, 1).
fn quad_corner(vi: u32) -> vec2<f32> {
  var k = vi;
  if (vi == 3u) {
    k = 0u;
  } else if (vi == 4u) {
    k = 2u;
  } else if (vi == 5u) {
    k = 3u;
  }
  let x = select(-1.0, 1.0, k == 1u || k == 2u);
  let y = select(-1.0, 1.0, k == 2u || k == 3u);
  return vec2<f32>(x, y);
}
