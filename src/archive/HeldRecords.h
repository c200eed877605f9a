#pragma once

#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <vector>

namespace archive {

// Whether the archive already holds a refuelling: the one judgement of every download that may be handed a record
// it took before (a service or a box sending a record again, a box whose ids started again, a card that was never
// seen cleared). A record is held when VIREO.SAV has the line the program writes for it, whatever its width (a km
// or a pump past its field widens it), a 46-character line as every reader takes it (the dash and century repairs
// applied to the archive's line and to the line asked about alike); a line marked deleted holds the record its other characters name, since the user or a copy removal took
// it out after it came. One line of the archive holds one record: two records of equal lines (a twin, two fills of
// one preset quantity in one minute) are both held only when the archive has the line twice. The archive is read
// once, with its one reader, in the memory of the records asked about, however large it is.
//
// `lines`: the records' lines as the program writes them (ArchiveRecordLine::bytes()). The answer has one flag per
// line, in order: of equal lines, the first ones are held, as many as the archive has. A missing archive holds
// nothing; a read that fails is ReadFailed (the path and the system's reason), never an archive that holds nothing:
// the caller then stores nothing and moves no id.
platform::Result<std::vector<bool>> heldRecords(const QString& archivePath, const std::vector<QByteArray>& lines);

}  // namespace archive
