# The web build: the game compiled to WebAssembly with emscripten, linked
# against Bullet, SDL2 and SQLite built from Debian's source packages by
# tools/web/third-party.sh (its cache: build/web-deps/prefix, or RF_WEB_DEPS).
#
# The same folders make the same libraries as the native build, with two
# rules: a file named X_web.cpp is the web build's form of X.cpp (and only
# the web build compiles it), and what has no place in a browser is left out
# (the offscreen EGL backend, the stand-in server, the level tools, the
# command line). The executable is app/main_web.cpp.

set(RF_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH "The web build's third-party libraries")
if(NOT EXISTS "${RF_WEB_DEPS}/lib/libBulletDynamics.a" OR NOT EXISTS "${RF_WEB_DEPS}/lib/libSDL2.a"
   OR NOT EXISTS "${RF_WEB_DEPS}/lib/libsqlite3.a")
  message(FATAL_ERROR "The web build's libraries are missing from ${RF_WEB_DEPS}: run tools/web/third-party.sh")
endif()

# What the web build's C++ library lacks, included first everywhere.
set(RF_WEB_COMPAT "${CMAKE_SOURCE_DIR}/tools/web/compat")
add_compile_options(-fexceptions -mtail-call -ffp-contract=off "SHELL:-include ${RF_WEB_COMPAT}/web_compat.h")
add_link_options(-fexceptions -mtail-call)

# clang's warnings beyond GCC's that the native build does not see: not errors here.
list(APPEND RF_WARNINGS -Wno-unused-const-variable -Wno-unused-private-field -Wno-potentially-evaluated-expression
  -Wno-deprecated-experimental-coroutine)

add_library(rf_web_third_party INTERFACE)
target_include_directories(rf_web_third_party SYSTEM INTERFACE "${RF_WEB_COMPAT}" "${RF_WEB_DEPS}/include"
  "${RF_WEB_DEPS}/include/bullet" "${RF_WEB_DEPS}/include/SDL2")
target_link_libraries(rf_web_third_party INTERFACE "${RF_WEB_DEPS}/lib/libBulletDynamics.a"
  "${RF_WEB_DEPS}/lib/libBulletCollision.a" "${RF_WEB_DEPS}/lib/libLinearMath.a" "${RF_WEB_DEPS}/lib/libSDL2.a"
  "${RF_WEB_DEPS}/lib/libsqlite3.a")

# Content and fonts are packed into the page's data file at these paths.
set(RF_CONTENT_DIR "/content")

function(rf_web_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 RF "" "" "EXCLUDE;SKIP;LINK")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(sub IN LISTS RF_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${dir}/${sub}/")
  endforeach()
  foreach(file IN LISTS RF_SKIP)
    list(REMOVE_ITEM srcs "${CMAKE_SOURCE_DIR}/${file}")
  endforeach()
  # X_web.cpp stands in for X.cpp.
  foreach(src IN LISTS srcs)
    if(src MATCHES "^(.*)_web\\.cpp$")
      list(REMOVE_ITEM srcs "${CMAKE_MATCH_1}.cpp")
    endif()
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${RF_WARNINGS})
  target_link_libraries(${name} PUBLIC ${RF_LINK})
endfunction()

rf_web_library(rf_platform platform EXCLUDE ads http analytics video
  SKIP platform/sdl/offscreen.cpp platform/sdl/keep_loaded.cpp LINK rf_web_third_party)
target_compile_definitions(rf_platform PUBLIC RF_CONTENT_DIR="${RF_CONTENT_DIR}"
  RF_VERSION="${PROJECT_VERSION}" GLM_ENABLE_EXPERIMENTAL GLM_FORCE_RADIANS)
rf_web_library(rf_platform_http platform/http LINK rf_platform)
rf_web_library(rf_platform_analytics platform/analytics LINK rf_platform_http)
rf_web_library(rf_ads platform/ads LINK rf_platform)
# No film decoder in the page: the player stands in (video_player_web.cpp).
rf_web_library(rf_platform_video platform/video SKIP platform/video/video_file.cpp LINK rf_platform_http)
rf_web_library(rf_sdk sdk LINK rf_ads rf_platform_analytics rf_platform_video rf_platform)
rf_web_library(rf_ui ui LINK rf_platform)
rf_web_library(rf_game game LINK rf_sdk rf_ui rf_platform)
rf_web_library(rf_hud hud LINK rf_game)
rf_web_library(rf_shop shop LINK rf_game)
rf_web_library(rf_progression progression LINK rf_game)
rf_web_library(rf_scenes scenes LINK rf_hud rf_shop rf_progression rf_game)

# The page: the game, its content and the fonts it draws with (a subset made
# by tools/web/font-subset.py), and the page around the canvas.
set(RF_WEB_FONTS "${CMAKE_BINARY_DIR}/fonts")
add_custom_command(OUTPUT "${RF_WEB_FONTS}/DejaVuSans.ttf" "${RF_WEB_FONTS}/DejaVuSans-Bold.ttf"
  COMMAND python3 "${CMAKE_SOURCE_DIR}/tools/web/font-subset.py" "${CMAKE_SOURCE_DIR}" "${RF_WEB_FONTS}"
  DEPENDS "${CMAKE_SOURCE_DIR}/tools/web/font-subset.py"
  COMMENT "Fonts: the characters the game draws")
add_custom_target(rf_web_fonts DEPENDS "${RF_WEB_FONTS}/DejaVuSans.ttf" "${RF_WEB_FONTS}/DejaVuSans-Bold.ttf")

add_executable(rodeoflip "${CMAKE_SOURCE_DIR}/app/main_web.cpp"
  "${CMAKE_SOURCE_DIR}/tools/session/session_journal.cpp")
add_dependencies(rodeoflip rf_web_fonts)
set_property(TARGET rodeoflip APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/tools/web/library_web.js")
set_target_properties(rodeoflip PROPERTIES SUFFIX ".js")
target_compile_options(rodeoflip PRIVATE ${RF_WARNINGS})
target_link_libraries(rodeoflip PRIVATE rf_scenes rf_hud rf_shop rf_progression rf_game rf_sdk rf_ui rf_ads
  rf_platform_analytics rf_platform_video rf_platform_http rf_platform)
target_link_options(rodeoflip PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sFORCE_FILESYSTEM=1 -lidbfs.js -sMINIFY_HTML=0 -sENVIRONMENT=web
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/tools/web/library_web.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
  "SHELL:--preload-file ${RF_WEB_FONTS}@/fonts"
  "SHELL:--exclude-file *.md")
# The page and its icon sit beside the script.
configure_file("${CMAKE_SOURCE_DIR}/tools/web/index.html" "${CMAKE_BINARY_DIR}/index.html" COPYONLY)

# The attempt player under node, for the physics comparison with the native
# build (tools/web/compare-physics): the same code as `rodeoflip sim`.
add_executable(rodeoflip_sim "${CMAKE_SOURCE_DIR}/app/sim_web.cpp" "${CMAKE_SOURCE_DIR}/tools/level/attempt.cpp"
  "${CMAKE_SOURCE_DIR}/tools/session/session_journal.cpp")
set_target_properties(rodeoflip_sim PROPERTIES SUFFIX ".js")
target_compile_options(rodeoflip_sim PRIVATE ${RF_WARNINGS})
target_link_libraries(rodeoflip_sim PRIVATE rf_scenes rf_hud rf_shop rf_progression rf_game rf_sdk rf_ui rf_ads
  rf_platform_analytics rf_platform_video rf_platform_http rf_platform)
target_link_options(rodeoflip_sim PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
  # Compiled at once: node has fetch(), which this runtime would try on a file path.
  -sWASM_ASYNC_COMPILATION=0
  -sINITIAL_MEMORY=67108864 -sEXIT_RUNTIME=1 -sMINIFY_HTML=0
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/tools/web/library_web.js")

# The portable maths functions' known values, checked under node (the table
# the native test holds them to; tools/web/cross-build-check runs it).
add_executable(rodeoflip_maths_test "${CMAKE_SOURCE_DIR}/tests/platform/core/portable_math_test_web.cpp")
set_target_properties(rodeoflip_maths_test PROPERTIES SUFFIX ".js")
target_compile_options(rodeoflip_maths_test PRIVATE ${RF_WARNINGS})
target_link_libraries(rodeoflip_maths_test PRIVATE rf_platform)
target_link_options(rodeoflip_maths_test PRIVATE -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0 -sEXIT_RUNTIME=1)
