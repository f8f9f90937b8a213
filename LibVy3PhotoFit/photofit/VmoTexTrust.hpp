// How far the detail texture may follow a photo's reconstructed texture, texel by texel,
// and the skin tone it carries over the whole face.
//
// A reconstructed texture (premultiplied colour, confidence in alpha, 0..255) knows
// nothing where the photo is clipped, where the surface is hidden or seen edge-on, and is
// wrong where the photo shows what the model cannot draw: a highlight, hair or background
// over the skin. Each of these lowers the texel's confidence; the detail texture then
// blends toward the model colour at the face's own skin tone, so the confidence must fall
// smoothly or the blend draws the outline of every such region. The functions here only
// read their inputs and write their outputs (any thread).
#ifndef VMO_TEX_TRUST_HPP
#define VMO_TEX_TRUST_HPP

#include "legacy/VyVimImg.hpp"
#include "math/VyMatrixC.hpp"
#include "model/VmoSynthParams.hpp"

#include <cstdint>

namespace Vy {

// The confidence kept by a photo sample whose largest colour channel is 'largest': full up
// to 230, none from 254 on (a clipped channel says nothing of the true colour), falling
// smoothly between, so that the rim of a clipped area fades instead of ending in a contour.
float clipTrust(float largest);

// Lowers every texel's confidence to the smallest within 'radius' texels (a square), then
// averages it over the same square: a confidence that drops (a hidden, clipped or
// outside texel next to a seen one) now falls over twice the radius, and never rises.
// The premultiplied colour keeps its ratio to the alpha; texels without confidence stay
// zero.
void smoothConfidence(vimImg<Rgba8> & texture, int32_t radius);

// A texel whose mirror image (column W - 1 - x) is seen better and differs from it (the
// side of a turned face that hair or the background covers, a cheek seen edge-on) takes
// the mirror's colour, in proportion: the better-seen side wins outright where the two
// colours differ by more than half again in any channel, and blends by confidence where
// they agree.
void fillFromMirror(vimImg<Rgba8> & texture);

// The level of a fitted light relative to the fit's default light (LightingParams after
// setupLights: the prior's means), as the face receives it: the mean of a shading render
// (grey albedo, any level) over the face's opaque pixels under the fitted light, over the
// same mean under the default light. The fit cannot tell a dark skin under the default
// light from a pale one under a dim light, and it finds the dim light (the colour model
// holds the skin near its mean); the program's view lights the face anew, so a detail
// texture that divides the photo by the dim light draws the dark skin pale.
float lightLevel(vimImg<Vec4F> const & fittedShading, vimImg<Vec4F> const & defaultShading);

// The skin tone of a texture against the model colour (8-bit, any power-of-two factor
// smaller than the texture): per channel, the median ratio of texture colour to model
// colour over the texels known with confidence (9/10 of the texture's largest or more: a
// dim fitted light lowers them all) where the model colour is skin
// (the largest channel above 90, red the largest). (1, 1, 1) when fewer than one in 50 of
// the texture's texels qualify.
Vec3F textureSkinTone(vimImg<Rgba8> const & texture, vimImg<Rgba8> const & modelColour);

// What is not skin where the model colour is skin (the largest channel above 90, red the
// largest): texels brighter than the model colour at the skin tone (luminance ratio over
// that of 'tone') by more than 15 % lose confidence, all of it at 40 % (highlights and the
// photo's own light, which the view's light would draw again); texels darker than 0.55 of
// it lose confidence, all of it at 0.35 (hair, glasses' frames, deep shadow).
void dimUnlikeSkin(vimImg<Rgba8> & texture, vimImg<Rgba8> const & modelColour, Vec3F const & tone);

// A photo's reconstructed texture made ready for its residual against the model colour
// (8-bit, the model's size): what is not skin loses confidence (dimUnlikeSkin); every
// confidence that drops falls smoothly over 2 texels of the model's size
// (smoothConfidence); a frontal photo fills what it does not know from the other side
// (fillFromMirror). Returns the skin tone (textureSkinTone).
Vec3F trustTexture(vimImg<Rgba8> & texture, vimImg<Rgba8> const & modelColour, bool frontal);

}

#endif
