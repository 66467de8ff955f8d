// The pieces of other subsystems that the settings load and save reach:
// the drag actions and rocker gestures of the input subsystem, the main
// window's search-address list and tool bars, the favourites and the
// plug-in list. Each owner fills its entry when it
// creates the object behind it; an entry left empty means that piece does
// not exist in this run, and the settings code then leaves its stored keys
// as they are. Every saver here returns whether it wrote everything.
#pragma once
#include "platform/SaveResult.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

// What the drag-action loader and saver use of one drag action
// (cDragDropEvent): the action number and the engine of the search action,
// with the object's own range rules on writing.
class DragActionSetting {
public:
    virtual ~DragActionSetting() = default;
    virtual int32_t InsideIndex() const = 0;
    // A number outside 0..11 stores 0.
    virtual void SetInsideIndex(int32_t value) = 0;
    virtual int32_t ReplaceItemIndex() const = 0;
    // A value outside 1..gSearchEngineCount leaves the engine and resets the
    // action to 0.
    virtual void SetReplaceItemIndex(int32_t value) = 0;
    // The action number of the search action (10).
    virtual int32_t SpIndex_Replace() const = 0;
};

// The three kinds of drag action, in the order their keys are written.
enum class DragKind { Image, Link, Text };

// The two rocker gestures and their bound built-in commands.
enum class RockerGesture { LeftRight, RightLeft };

struct SettingsServices {
    // The drag action of a kind and a direction (0 right, 1 up, 2 left,
    // 3 down); nullptr when it was not created.
    std::function<DragActionSetting*(DragKind, int direction)> dragAction;

    // Binds a rocker gesture to the built-in command of that index
    // (command type 0), creating the gesture's command when missing.
    std::function<void(RockerGesture, int32_t index)> setRockerCommand;
    // The built-in command index bound to a rocker gesture; nothing while
    // the stored value could not be used and the user has not chosen
    // another (the stored key is then left as it is).
    std::function<std::optional<int32_t>(RockerGesture)> rockerCommandIndex;

    // The gesture table writes itself into the settings file at that path.
    std::function<SaveResult(const QString& iniPath)> saveMouseGestures;

    // Section "Search Url" of the main window's address-bar search menu.
    std::function<void()> loadSearchUrlList;
    std::function<SaveResult()> saveSearchUrlList;

    // The save forms of a tool bar's button records ("main" or "small"),
    // in the order of the buttons' home places; nothing when the bar does
    // not exist.
    std::function<std::optional<QStringList>(const QString& barName)> toolbarSavePositions;

    // The plug-in list (section Plugin).
    std::function<SaveResult()> savePluginList;
    // The frequently used favourites (stream "morefav").
    std::function<SaveResult()> saveMoreFavorite;
};

SettingsServices& settingsServices();
// Forgets every entry (tests).
void resetSettingsServices();
