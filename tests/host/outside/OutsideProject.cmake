# A C++ host of its own, built against the installed pen control only.
cmake_minimum_required(VERSION 3.25)
project(outside_host LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(kelmpen 1.0 REQUIRED)
add_executable(outside_host OutsideHost.cpp)
target_link_libraries(outside_host PRIVATE kelmpen::com)
target_compile_definitions(outside_host PRIVATE KELMPEN_MODULE="${kelmpen_MODULE}")
