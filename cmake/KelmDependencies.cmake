# Every third-party library the system uses, found once here.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(GTK4 REQUIRED IMPORTED_TARGET gtk4)
# Dialog text is laid out and drawn with Pango on Cairo, with or without a display.
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET x11 xtst)
# Tests hand GDK XInput 2 touch events, which no device of Xvfb's makes.
pkg_check_modules(XI REQUIRED IMPORTED_TARGET x11 xi)
# Placing a dialog where its owner asks is an X11 request GTK 4 does not offer.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(DUKTAPE REQUIRED IMPORTED_TARGET duktape)
find_package(CURL REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)

# Only OpenCV's core and imgproc are needed; Debian ships no CMake config for
# them without the full development package, so find them by path.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
find_library(OPENCV_IMGPROC_LIBRARY opencv_imgproc REQUIRED)
add_library(kelm_opencv INTERFACE)
target_include_directories(kelm_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(kelm_opencv INTERFACE ${OPENCV_IMGPROC_LIBRARY} ${OPENCV_CORE_LIBRARY})

if(KELM_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KELM_BUILD_BENCH AND NOT KELM_SANITIZE)
  find_package(benchmark REQUIRED)
endif()
