.pragma library
// The licence notice of the About page.

var radioStatement =
    "This device complies with Part 15 of the FCC Rules. Operation is subject to the "
    + "following two conditions: (1) this device may not cause harmful interference, and "
    + "(2) this device must accept any interference received, including interference that "
    + "may cause undesired operation.\n\n"
    + "Changes or modifications not expressly approved by the party responsible for "
    + "compliance could void the user's authority to operate the equipment.\n\n"
    + "Contains FCC ID: ";

var qtNotice =
    "This program uses the Qt 5 libraries (The Qt Company Ltd. and other contributors), "
    + "linked dynamically, under the GNU General Public License version 3 (GPLv3). "
    + "The source code of the Qt 5 libraries is available from https://download.qt.io/archive/qt/5.15/ "
    + "and from the software packages of the operating system installed on this unit. "
    + "The GNU General Public License version 3 is available at https://www.gnu.org/licenses/gpl-3.0.html.";

var sqlcipherNotice =
    "This program uses SQLCipher (Zetetic LLC) to encrypt its database. SQLCipher is built on "
    + "SQLite, which is in the public domain. SQLCipher is distributed under the following licence:";

var sqlcipherLicence =
    "Copyright (c) 2008-2020, ZETETIC LLC\n"
    + "All rights reserved.\n\n"
    + "Redistribution and use in source and binary forms, with or without modification, are "
    + "permitted provided that the following conditions are met:\n"
    + "    * Redistributions of source code must retain the above copyright notice, this list "
    + "of conditions and the following disclaimer.\n"
    + "    * Redistributions in binary form must reproduce the above copyright notice, this "
    + "list of conditions and the following disclaimer in the documentation and/or other "
    + "materials provided with the distribution.\n"
    + "    * Neither the name of the ZETETIC LLC nor the names of its contributors may be used "
    + "to endorse or promote products derived from this software without specific prior "
    + "written permission.\n\n"
    + "THIS SOFTWARE IS PROVIDED BY ZETETIC LLC ''AS IS'' AND ANY EXPRESS OR IMPLIED "
    + "WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND "
    + "FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL ZETETIC LLC BE LIABLE "
    + "FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES "
    + "(INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, "
    + "DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF "
    + "LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR "
    + "OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE "
    + "POSSIBILITY OF SUCH DAMAGE.";

// The whole notice: the model, the radio statement when the unit has a
// radio module (fccId not empty), the Qt and SQLCipher notices and the
// SQLCipher licence.
function noticeText(model, fccId) {
    var parts = [String(model)];
    if (fccId && String(fccId).length > 0)
        parts.push(radioStatement + fccId);
    parts.push(qtNotice);
    parts.push(sqlcipherNotice);
    parts.push(sqlcipherLicence);
    return parts.join("\n\n");
}
