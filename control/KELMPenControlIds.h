/*
 * Declares the fixed identifiers a host uses to create and script the pen control. They cover the
 * class ids of the control and its two property pages, the dispatch and event interface ids, and
 * the type library id and version. The ProgIds, the misc-status flags and the dispatch ids
 * complete the set. Registration and the type-library writer read these values, so hosts built
 * against them keep working only while they stay as they are.
 */
#pragma once

// What a host needs to name the pen control: its class, its ProgID, its
// interfaces, its type library and the DISPIDs of its members and events.

#include <cstdint>

#include "platform/com/Guid.h"

namespace kelm {

inline constexpr com::CLSID CLSID_KELMPenCtrl = com::MakeGuid("{6B1E2F30-7A41-4C52-9D63-1E2F3A4B5C60}");
inline constexpr com::CLSID CLSID_KELMPenPropPage = com::MakeGuid("{6B1E2F31-7A41-4C52-9D63-1E2F3A4B5C60}");
inline constexpr com::CLSID CLSID_KELMPenPropActionPage = com::MakeGuid("{6B1E2F32-7A41-4C52-9D63-1E2F3A4B5C60}");
// _DKELMPenControlLib and _DKELMPenControlLibEvents.
inline constexpr com::IID DIID_DKELMPenControlLib = com::MakeGuid("{6B1E2F33-7A41-4C52-9D63-1E2F3A4B5C60}");
inline constexpr com::IID DIID_DKELMPenControlLibEvents = com::MakeGuid("{6B1E2F34-7A41-4C52-9D63-1E2F3A4B5C60}");
// The type library KELMPenControlLibLib, version 1.0.
inline constexpr com::GUID LIBID_KELMPenControlLibLib = com::MakeGuid("{6B1E2F35-7A41-4C52-9D63-1E2F3A4B5C60}");
// The major and minor version that LoadOwnTypeLib requires of a type library file; they match the
// "1.0" that registration records for the class.
inline constexpr std::uint16_t kKELMPenTypeLibMajor = 1;
inline constexpr std::uint16_t kKELMPenTypeLibMinor = 0;

// Written as the control's ProgId at registration and removed again at unregistration.
inline constexpr const char* kKELMPenCtrlProgId = "KELMPENCONTROLLI.KELMPenCtrl.1";
inline constexpr const char* kKELMPenPropPageProgId = "KELMPENCONTROL.KELMPenPropPage.1";
inline constexpr const char* kKELMPenPropActionPageProgId = "KELMPenControlLib.KELMPenPropActionPage";

// OLEMISC_SETCLIENTSITEFIRST | ACTIVATEWHENVISIBLE | INSIDEOUT | CANTLINKINSIDE | RECOMPOSEONRESIZE.
inline constexpr std::uint32_t kKELMPenCtrlMiscStatus = 0x20191;

// The members of _DKELMPenControlLib.
namespace dispid {
// Properties.
inline constexpr std::int32_t ControlPointer = 1;
// A host calls members by these dispatch ids once it has read the type library, so each must stay
// unique and unchanged.
inline constexpr std::int32_t WritingMode = 2;
inline constexpr std::int32_t EditCommand = 3;
inline constexpr std::int32_t DataFlag = 4;
inline constexpr std::int32_t CanvasX = 5;
inline constexpr std::int32_t CanvasY = 6;
inline constexpr std::int32_t CanvasWidth = 7;
inline constexpr std::int32_t CanvasHeight = 8;
inline constexpr std::int32_t BackgroundColor = 9;
inline constexpr std::int32_t PenColor = 10;
inline constexpr std::int32_t PenWidth = 11;
inline constexpr std::int32_t MoveX = 12;
inline constexpr std::int32_t MoveY = 13;
inline constexpr std::int32_t Zoom = 14;
inline constexpr std::int32_t IsShowBackground = 15;
inline constexpr std::int32_t IsShowPenShape = 16;
inline constexpr std::int32_t PressureCurve = 17;
// These two properties are numbered inside the method range, so a new member's id must be checked
// against both lists.
inline constexpr std::int32_t IsBackgroundWhiteFont = 126;
inline constexpr std::int32_t ControlColor = 130;
// Methods.
inline constexpr std::int32_t AboutBox = -552;
inline constexpr std::int32_t ShowPropertiesPage = 101;
inline constexpr std::int32_t SelectPen = 102;
inline constexpr std::int32_t ChangePenProperties = 103;
inline constexpr std::int32_t Clear = 104;
inline constexpr std::int32_t MoveCanvas = 105;
inline constexpr std::int32_t ZoomCanvas = 106;
inline constexpr std::int32_t CanUndo = 107;
inline constexpr std::int32_t Undo = 108;
inline constexpr std::int32_t CanRedo = 109;
inline constexpr std::int32_t Redo = 110;
inline constexpr std::int32_t LoadImage = 111;
inline constexpr std::int32_t LoadPicture = 112;
inline constexpr std::int32_t SaveImage = 113;
inline constexpr std::int32_t SavePicture = 114;
inline constexpr std::int32_t DrawImage = 115;
inline constexpr std::int32_t FillColor = 116;
inline constexpr std::int32_t OpenFile = 117;
inline constexpr std::int32_t SaveFile = 118;
inline constexpr std::int32_t TrackPlay = 119;
inline constexpr std::int32_t TrackStop = 120;
inline constexpr std::int32_t TrackPause = 121;
inline constexpr std::int32_t TrackNextFrame = 122;
inline constexpr std::int32_t TrackPrevFrame = 123;
inline constexpr std::int32_t TrackSkip = 124;
inline constexpr std::int32_t ShowPressureCurve = 125;
inline constexpr std::int32_t MapViewToCanvasXY = 127;
inline constexpr std::int32_t MapCanvasToViewXY = 128;
inline constexpr std::int32_t SetCanvasSize = 129;
inline constexpr std::int32_t GetStrokeTrack = 131;
inline constexpr std::int32_t ListStrokeId = 132;
inline constexpr std::int32_t DrawStroke = 133;
inline constexpr std::int32_t ReDrawAll = 134;
// Events of _DKELMPenControlLibEvents.
inline constexpr std::int32_t OnTouch = 201;
inline constexpr std::int32_t OnTrackPlayStatusChanged = 202;
inline constexpr std::int32_t OnTrackPlayProgressChanged = 203;
inline constexpr std::int32_t OnStrokeFinished = 204;
}  // namespace dispid

}  // namespace kelm
