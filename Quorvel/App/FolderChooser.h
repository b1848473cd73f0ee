#pragma once

#include <QString>

#include <optional>

// Asks the user for a folder. The window supplies the dialog; tests supply
// a chooser that answers at once.
class FolderChooser {
public:
    struct Request {
        QString prompt;  // the accept button's text
        QString message; // what the folder is for
        bool canCreateFolders = false;
    };

    virtual ~FolderChooser() = default;
    // The chosen folder, or nothing when the user cancelled.
    virtual std::optional<QString> chooseFolder(const Request& request) = 0;
};
