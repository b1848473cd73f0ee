/*
 * Declares a folder chooser backed by a Qt dialog; its parent is a QPointer, so a deleted parent
 * reads as null instead of dangling.
 */
#pragma once

#include "App/FolderChooser.h"

#include <QPointer>
#include <QWidget>

// Folders chosen in the desktop's folder dialog.
class QtFolderChooser : public FolderChooser {
public:
    explicit QtFolderChooser(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    std::optional<QString> chooseFolder(const Request& request) override;

private:
    QPointer<QWidget> m_parent;
};
