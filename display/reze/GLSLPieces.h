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
extern const char* const kShadowedFragmentMain;

// The occlusion passes: one text each.
extern const char* const kSSAODepthVertex;
extern const char* const kSSAODepthFragment;
extern const char* const kSSAOVertex;
extern const char* const kSSAOFragment;

// Uniform and attribute names the programs set.
extern const char* const kLightDir;
extern const char* const kStencilAttribute;

std::string Join(std::initializer_list<const char*> pieces);

}  // namespace glslPieces
