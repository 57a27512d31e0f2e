#pragma once

// Paths of the build a test or benchmark program was made in, recorded by CMake's quillora_build_paths in
// one generated source per program. Every source of such a program includes this header through the
// compiler's -include option; the macros named in CMake call BuildPath.
namespace quillora {

// The absolute path recorded under `name` for this program, or "" when none was.
const char* BuildPath(const char* name);

} // namespace quillora
