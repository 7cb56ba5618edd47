#pragma once

#include <initializer_list>
#include <string>

// The fixed pieces of shader text that the display's GLSL programs are put
// together from (GLSL 1.10: no version line, the fixed-function built-ins).
// Each program's source is a list of piece names joined in order.
namespace glslPieces {

// Shared fragment functions: the shadow-map filters and the occlusion blur.
extern const char* const kShadowFilters;  // noFilter, filter2x2flat .. filter18x18flat
extern const char* const kBlur8x8Flat;

// The shadowed program.
extern const char* const kShadowedVaryings;
extern const char* const kShadowedColorVarying;
extern const char* const kShadowedStencilVarying;
extern const char* const kShadowedStencilAttribute;
extern const char* const kShadowedVertexMain;
extern const char* const kShadowedUniforms;
extern const char* const kShadowedSSAOUniforms;
extern const char* const kShadowedStencilUniforms;
extern const char* const kShadowedColorUniform;
extern const char* const kShadowedFragmentVaryings;
// The plain program: the shadowed program's draws without shadow, vertex colour and stencils.
extern const char* const kPlainVaryings;
extern const char* const kPlainVertexMain;
extern const char* const kPlainUniforms;
// The steps of the shaded fragment programs' main.
extern const char* const kShadedMainHead;
extern const char* const kShadowedColorMode;
extern const char* const kShadedModeTint;
extern const char* const kShadedLightTerms;   // diffuse and occlusion
extern const char* const kShadedShadowTerm;
extern const char* const kShadedLitColor;     // the lit colour and the highlight
extern const char* const kShadedStencilTint;
extern const char* const kShadowedStencilTexture;
extern const char* const kShadedUnselected;
extern const char* const kShadowedOutput;

// The shadowed program with a paint texture.
extern const char* const kShadowedTexColorVarying;
extern const char* const kShadowedTexVertexMain;
extern const char* const kShadowedTexUniforms;
extern const char* const kShadowedTexColorUniform;
extern const char* const kShadowedTexBlend;
extern const char* const kShadowedTexOutput;

// The textured quad of the locators.
extern const char* const kStencilTexVertex;
extern const char* const kStencilTexFragment;

// The edge masks: the normal against a direction, and its inverse.
extern const char* const kNormalDotVertex;
extern const char* const kNormalDotInvVertex;
extern const char* const kNormalDotFragment;

// The occlusion mask.
extern const char* const kPositionOnlyVertex;
extern const char* const kSaaoMaskUniforms;
extern const char* const kSaaoMaskFragmentMain;

// The occlusion passes: one text each.
extern const char* const kSSAODepthVertex;
extern const char* const kSSAODepthFragment;
extern const char* const kSSAOVertex;
extern const char* const kSSAOFragment;

// Uniform and attribute names the programs set.
extern const char* const kLightDir;
extern const char* const kStencilAttribute;

// The shadow filter the shaded programs choose for a filter size: the
// first row whose limit the size lies below, the last row otherwise.
struct ShadowFilterRow {
    float below;
    const char* function;
};
extern const ShadowFilterRow kShadowFilterChoice[6];
const char* ShadowFilterFor(float filterSize);

std::string Join(std::initializer_list<const char*> pieces);

}  // namespace glslPieces
