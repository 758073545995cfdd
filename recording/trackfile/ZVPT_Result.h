#pragma once

namespace kelm {

// Result codes of the track-file code: 0 is success, every failure is negative.
constexpr int ZVPT_SUCCESS = 0;
constexpr int ZVPT_FAILURE = -1;
constexpr int ZVPT_ERROR_OUT_OF_MEMORY = -2;
constexpr int ZVPT_ERROR_INVALID_PARAMETER = -3;
constexpr int ZVPT_ERROR_NOT_FOUND = -4;
constexpr int ZVPT_ERROR_PERMISSION_DENIED = -5;
constexpr int ZVPT_ERROR_CANNOT_OPEN = -6;
constexpr int ZVPT_ERROR_EOS = -7;
constexpr int ZVPT_ERROR_WRITE = -8;
constexpr int ZVPT_ERROR_READ = -9;
constexpr int ZVPT_ERROR_INVALID_FORMAT = -10;
constexpr int ZVPT_ERROR_NOT_IN_LIST = -11;
constexpr int ZVPT_ERROR_OUT_OF_RANGE = -12;
constexpr int ZVPT_ERROR_NOTHING_TRANSFERRED = -13;

constexpr bool ZVPT_SUCCEEDED(int result) { return result >= 0; }
constexpr bool ZVPT_FAILED(int result) { return result < 0; }

// Thrown only when a file stream cannot be opened; caught inside the track-file code.
struct KELM_Exception {
    int m_code;
};

}  // namespace kelm
