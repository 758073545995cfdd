// The control's dispatch map and event table: the one description of its
// automation interface, from which Invoke, GetIDsOfNames, the type
// information and the type library file are all made.
#include "control/CKELMPenCtrl.h"
#include "control/KELMPenControlIds.h"
#include "control/KELMPenEvents.h"

namespace kelm {

// The map is built on the first call and kept in a function-local static, whose initialisation C++
// runs once even if two threads call at the same time. The constructor hands the result to
// COleControl, and Invoke, GetIDsOfNames, the type information and the type library file all read
// this one object, so a member added here appears in all of them together.
const com::DispatchMap<CKELMPenCtrl>& CKELMPenCtrl::DispatchMapOf() {
    using C = CKELMPenCtrl;
    using com::Method;
    using com::Out;
    using com::Property;
    namespace id = dispid;
    // Each entry binds a dispatch id and the name hosts see to member functions. A Property given
    // only a getter, as ControlPointer, CanvasWidth and CanvasHeight are, has no setter bound. A
    // Method's name list gives its parameters in order, and Out marks SavePicture's last one, the
    // VARIANT* that receives the encoded bytes. The listed names are what hosts see, so they need
    // not match the C++ parameters: TrackSkip lists "percent" for a parameter the code calls
    // fraction. Changing a name or id changes what existing hosts call.
    static const com::DispatchMap<C> map(
        DIID_DKELMPenControlLib, "_DKELMPenControlLib",
        {
            Property<&C::GetControlPointer>(id::ControlPointer, "ControlPointer"),
            Property<&C::GetWritingMode, &C::SetWritingMode>(id::WritingMode, "WritingMode",
                                                             "writing mode:writing and edit"),
            Property<&C::GetEditCommand, &C::SetEditCommand>(id::EditCommand, "EditCommand"),
            Property<&C::GetDataFlag, &C::SetDataFlag>(id::DataFlag, "DataFlag"),
            Property<&C::GetCanvasX, &C::SetCanvasX>(id::CanvasX, "CanvasX"),
            Property<&C::GetCanvasY, &C::SetCanvasY>(id::CanvasY, "CanvasY"),
            Property<&C::GetCanvasWidth>(id::CanvasWidth, "CanvasWidth"),
            Property<&C::GetCanvasHeight>(id::CanvasHeight, "CanvasHeight"),
            Property<&C::GetBackgroundColor, &C::SetBackgroundColor>(id::BackgroundColor, "BackgroundColor",
                                                                     "background color"),
            Property<&C::GetPenColor, &C::SetPenColor>(id::PenColor, "PenColor", "pen color"),
            Property<&C::GetPenWidth, &C::SetPenWidth>(id::PenWidth, "PenWidth", "pen width"),
            Property<&C::GetMoveX, &C::SetMoveX>(id::MoveX, "MoveX"),
            Property<&C::GetMoveY, &C::SetMoveY>(id::MoveY, "MoveY"),
            Property<&C::GetZoom, &C::SetZoom>(id::Zoom, "Zoom"),
            Property<&C::GetIsShowBackground, &C::SetIsShowBackground>(id::IsShowBackground, "IsShowBackground"),
            Property<&C::GetIsShowPenShape, &C::SetIsShowPenShape>(id::IsShowPenShape, "IsShowPenShape"),
            Property<&C::GetPressureCurve, &C::SetPressureCurve>(id::PressureCurve, "PressureCurve"),
            Method<&C::AboutBox>(id::AboutBox, "AboutBox"),
            Method<&C::ShowPropertiesPage>(id::ShowPropertiesPage, "ShowPropertiesPage"),
            Method<&C::SelectPen>(id::SelectPen, "SelectPen", {"type"}),
            Method<&C::ChangePenProperties>(id::ChangePenProperties, "ChangePenProperties", {"props"}),
            Method<&C::Clear>(id::Clear, "Clear"),
            Method<&C::MoveCanvas>(id::MoveCanvas, "MoveCanvas", {"dx", "dy"}),
            Method<&C::ZoomCanvas>(id::ZoomCanvas, "ZoomCanvas", {"Zoom"}),
            Method<&C::CanUndo>(id::CanUndo, "CanUndo"),
            Method<&C::Undo>(id::Undo, "Undo"),
            Method<&C::CanRedo>(id::CanRedo, "CanRedo"),
            Method<&C::Redo>(id::Redo, "Redo"),
            Method<&C::LoadImage>(id::LoadImage, "LoadImage", {"file"}),
            Method<&C::LoadPicture>(id::LoadPicture, "LoadPicture", {"pData"}),
            Method<&C::SaveImage>(id::SaveImage, "SaveImage",
                                  {"x", "y", "width", "height", "type", "options", "file"}),
            Method<&C::SavePicture>(id::SavePicture, "SavePicture",
                                    {"x", "y", "width", "height", "type", "options", Out("pDatas")}),
            Method<&C::DrawImage>(id::DrawImage, "DrawImage", {"pData", "x", "y", "l", "t", "w", "h"}),
            Method<&C::FillColor>(id::FillColor, "FillColor", {"x", "y", "color"}),
            Method<&C::OpenFile>(id::OpenFile, "OpenFile", {"file"}),
            Method<&C::SaveFile>(id::SaveFile, "SaveFile", {"file"}),
            Method<&C::TrackPlay>(id::TrackPlay, "TrackPlay"),
            Method<&C::TrackStop>(id::TrackStop, "TrackStop"),
            Method<&C::TrackPause>(id::TrackPause, "TrackPause"),
            Method<&C::TrackNextFrame>(id::TrackNextFrame, "TrackNextFrame"),
            Method<&C::TrackPrevFrame>(id::TrackPrevFrame, "TrackPrevFrame"),
            Method<&C::TrackSkip>(id::TrackSkip, "TrackSkip", {"percent"}),
            Method<&C::ShowPressureCurve>(id::ShowPressureCurve, "ShowPressureCurve"),
            Property<&C::GetIsBackgroundWhiteFont, &C::SetIsBackgroundWhiteFont>(id::IsBackgroundWhiteFont,
                                                                                 "IsBackgroundWhiteFont"),
            Method<&C::MapViewToCanvasXY>(id::MapViewToCanvasXY, "MapViewToCanvasXY", {"x", "y"}),
            Method<&C::MapCanvasToViewXY>(id::MapCanvasToViewXY, "MapCanvasToViewXY", {"x", "y"}),
            Method<&C::SetCanvasSize>(id::SetCanvasSize, "SetCanvasSize", {"width", "height"}),
            Property<&C::GetControlColor, &C::SetControlColor>(id::ControlColor, "ControlColor"),
            Method<&C::GetStrokeTrack>(id::GetStrokeTrack, "GetStrokeTrack", {"curosrId", "index"}),
            Method<&C::ListStrokeId>(id::ListStrokeId, "ListStrokeId"),
            Method<&C::DrawStroke>(id::DrawStroke, "DrawStroke", {"cursorId", "index"}),
            Method<&C::ReDrawAll>(id::ReDrawAll, "ReDrawAll"),
        },
        "Dispatch interface for KELMPen Control");
    // The same static object is returned on every call, so any reference taken from it stays valid
    // for the rest of the program.
    return map;
}

// Lists the four events the control raises through Fire: OnTouch from touch messages, the two
// track-play reports from the player's window messages, and OnStrokeFinished. Each entry is the
// Info of the very event object Fire is given, so the declared arguments and what is raised come
// from one definition.
const com::MemberTable& CKELMPenCtrl::EventTable() {
    // Like the dispatch map, the table is made once on the first call and kept for the program's
    // life.
    static const com::MemberTable table(DIID_DKELMPenControlLibEvents, "_DKELMPenControlLibEvents",
                                        {kOnTouch.Info(), kOnTrackPlayStatusChanged.Info(),
                                         kOnTrackPlayProgressChanged.Info(), kOnStrokeFinished.Info()},
                                        "Event interface for KELMPen Control");
    // Every call returns this same table.
    return table;
}

}  // namespace kelm
