#pragma once

#include "external/ExternalContext.h"
#include "external/ExternalDecoder.h"
#include "external/ImportLayout.h"

#include <QtCore/QHash>
#include <QtWidgets/QWidget>

class QGroupBox;
class QLineEdit;
class QRadioButton;

// The import layout editor: its fields are the current layout (no separate layout object), which the decoder
// reads at each run, and into which the import loads its layout unless the user has changes there not yet saved.
// FuelImport.def keeps the window's state from one run to the next.
class TFormConvertiEsterni : public QWidget {
    Q_OBJECT
public:
    explicit TFormConvertiEsterni(external::ExternalContext ctx, QWidget* parent = nullptr);

    // The layout the fields hold now, and the fields set from a layout.
    external::ImportLayout importLayout() const;
    void setImportLayout(const external::ImportLayout& layout);
    // A layout field by its key (or the name of its window field).
    QLineEdit* field(const QString& key) const;

    // `inProgramFolder`: the name is a file of the working folder, which stands for the program folder here.
    void LoadImportLayout(const QString& fileName, bool inProgramFolder);
    // False when the file could not be written (the message is shown).
    bool SaveImportLayout(const QString& fileName, bool inProgramFolder);
    // Decodes the sample line under the fields' layout: the record, or "" when the line is rejected. Refreshes the
    // preview, and in a separated-fields layout writes the cleaned line and the positional settings back.
    QString DecodeExternalLine();
    // Converts a foreign file into its converted file (see external::convertExternalFile) under the fields' layout,
    // logging in RichEditLog; the fields end as the last decoded line leaves them.
    external::Conversion ConvertExternalFile(const QString& path);
    // The import's conversion of `path` under the layout file `layoutName` of the working folder. The layout goes
    // into the fields first, unless they hold changes the user made and has not saved under a layout's name: those
    // stay the user's until they save them or load another layout, and the file's layout converts on its own.
    external::Conversion ConvertWithLayout(const QString& layoutName, const QString& path);
    // The user changed the fields since a layout was last loaded into them or saved under its name.
    bool holdsUnsavedChanges() const { return m_changedByUser; }
    void ButtonGoClick();

    void FormCreate();
    void ButtonSalvaTracciatoClick();
    void ButtonCaricaTracciatoClick();
    void SpeedButton1Click();
    void showGroupFor(bool fixed);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    QString pathOf(const QString& fileName, bool inProgramFolder) const;
    // The preview of one decoded line: the labels, the record, the test button's status.
    void showDecoded(const external::DecodedLine& decoded);
    // Every setting whose field shows another value, written into its field (no decoding follows).
    void showSettings(const external::DecoderSettings& settings);
    external::Conversion convert(const QString& path, external::DecoderSettings& settings, bool preview);

    external::ExternalContext m_ctx;
    QHash<QString, QLineEdit*> m_fields;  // by key
    // The layout as loaded or last saved, and its file: a save onto that file writes only what the user changed.
    external::ImportLayout m_layoutRead;
    QString m_layoutFile;
    QRadioButton* m_fixed = nullptr;
    QRadioButton* m_separated = nullptr;
    QGroupBox* m_fieldSettings = nullptr;
    QGroupBox* m_positionalSettings = nullptr;
    QHash<QString, class QLabel*> m_preview;  // LabelData ... LabelRigaFile, LabelCursore
    class QPushButton* m_test = nullptr;
    class QPlainTextEdit* m_log = nullptr;
    bool m_decoding = false;
    bool m_changedByUser = false;  // see holdsUnsavedChanges
};
