// The galaxy cube map as the scene's background: one full-screen triangle,
// each pixel looking the cube up along its view direction.

@group(0) @binding(0) var<uniform> g: Globals;
@group(0) @binding(1) var sky_tex: texture_cube<f32>;
@group(0) @binding(2) var sky_smp: sampler;

//! use fullscreen_stage

@fragment
fn fs_main(in: VOut) -> @location(0) vec4<f32> {
  let d = world_dir(g.inv_view_proj, in.ndc);
  let colour = textureSampleLevel(sky_tex, sky_smp, d, 0.0).rgb * (g.params.z * sky_veil(d, g.veil));
  return vec4<f32>(colour, 1.0);
}
