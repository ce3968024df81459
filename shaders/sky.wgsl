// The galaxy cube map as the scene's background: one full-screen triangle,
// each pixel looking the cube up along its view direction.

@group(0) @binding(0) var<uniform> g: Globals;
@group(0) @binding(1) var sky_tex: texture_cube<f32>;
@group(0) @binding(2) var sky_smp: sampler;

struct VOut {
  @builtin(position) position: vec4<f32>,
  @location(0) ndc: vec2<f32>,
};

@vertex
fn vs_main(@builtin(vertex_index) vi: u32) -> VOut {
  let p = fullscreen_pos(vi);
  return VOut(vec4<f32>(p, 0.0, 1.0), p);
}

@fragment
fn fs_main(in: VOut) -> @location(0) vec4<f32> {
  let h = g.inv_view_proj * vec4<f32>(in.ndc, 0.5, 1.0);
  let d = normalize(h.xyz / h.w);
  let colour = textureSampleLevel(sky_tex, sky_smp, d, 0.0).rgb * g.params.z;
  return vec4<f32>(colour, 1.0);
}
