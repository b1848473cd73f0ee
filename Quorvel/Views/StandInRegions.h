#pragma once

#include "App/ConversionViewModel.h"
#include "App/RecordingsListModel.h"
#include "Views/DesignControls.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

class QueueManager;

// Every region of the main window has its own view now;
// MainWindowRegions::standIns() makes them all.
