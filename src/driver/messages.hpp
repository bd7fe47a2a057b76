#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "k5/k5_image.hpp"

// Every text the program prints, as it prints it. "%s" stands for a value: a file name, a number.
namespace brelkom::messages {

// A text with `Values` placeholders "%s"; a text with another count does not compile.
template <std::size_t Values>
struct Message {
  // not explicit, so that the texts below read as plain strings
  // cppcheck-suppress noExplicitConstructor
  consteval Message(const char* message) : text(message) {
    // Runs during compilation, as the constructor is consteval. The search resumes two characters
    // on, past the placeholder just counted.
    std::size_t placeholders = 0;
    for (auto at = text.find("%s"); at != std::string_view::npos; at = text.find("%s", at + 2)) {
      ++placeholders;
    }
    // Reaching a throw makes the expression no constant, which is what stops the compilation:
    // Message<1> with the text "%s: %s" counts 2 and is refused.
    if (placeholders != Values) {
      throw "the text has another number of %s than its type says";
    }
  }
  // A view, not a copy. A constexpr Message can only point at static storage, such as a string
  // literal, so the text lasts as long as the program.
  std::string_view text;
};

inline constexpr Message<0> kBanner = "conversion nano-reseau -> .k5 mo5\n";
inline constexpr Message<1> kVersion = "version %s\n";
// The command line: the usage line of a command ("usage : " and the command, its operands as the
// table of commands gives them) and --help, which gives every command's, then what each does.
inline constexpr Message<1> kUsage = "usage : %s\n";
inline constexpr Message<1> kHelpLine = "        %s\n";
inline constexpr Message<2> kHelpSummary = "%s: %s\n";
inline constexpr Message<0> kProgramName = "brelkom";
inline constexpr Message<0> kConvertOperands = "fichier ";
inline constexpr Message<0> kConvertHeading = "brelkom fichier";
inline constexpr Message<0> kConvertSummary = "convertit un fichier nanoreseau en image NOM.K5.";
inline constexpr Message<0> kCassetteOperands = "image.k5 fichier...";
inline constexpr Message<0> kCassetteSummary =
    "ecrit les fichiers, dans l'ordre, sur une seule cassette.";
inline constexpr Message<0> kListOperands = "image.k5...";
inline constexpr Message<0> kListSummary =
    "decrit les fichiers d'une image de cassette et verifie ses blocs.";
inline constexpr Message<0> kWavOperands = "son.wav image.k5 [secondes]";
inline constexpr Message<0> kWavSummary =
    "ecrit le son d'une image de cassette, a jouer dans un vrai MO5.";
inline constexpr Message<0> kListingOperands = "texte fichier [nom] [rang]";
inline constexpr Message<0> kListingSummary =
    "ecrit le texte d'un programme BASIC (texte -: sur la sortie standard).";
inline constexpr Message<0> kExtractOperands = "dossier image.k5";
inline constexpr Message<0> kExtractSummary =
    "ecrit chaque fichier d'une image dans le dossier, en une image a lui (NOM.EXT.K5).";
inline constexpr Message<0> kExtractDataSummary =
    "ecrit le contenu de chaque fichier d'une image dans le dossier (texte, code, donnees).";
inline constexpr Message<0> kTokenizeOperands = "sortie fichier";
inline constexpr Message<0> kTokenizeSummary =
    "ecrit un programme BASIC ASCII sous la forme que le MO5 garde en memoire.";
inline constexpr Message<0> kDecodeOperands = "image.k5 enregistrement...";
inline constexpr Message<0> kDecodeSummary =
    "lit les enregistrements d'une cassette (WAV, FLAC) et en ecrit l'image.";
inline constexpr Message<0> kNone = "";

inline constexpr Message<1> kOpening = "ouverture de %s\n";
inline constexpr Message<2> kFileType = "Type de fichier: %s, mode: %s\n";
inline constexpr Message<0> kAsciiModeName = "ASCII";
inline constexpr Message<0> kBinaryModeName = "Binaire";
// Indexed by the file type byte, so the order is part of the meaning: 0 is "programme BASIC", 2 is
// "Langage machine". Type 4 has a blank for a name and is still a known type; 6 is the first to be
// printed as unknown.
inline constexpr std::array<Message<0>, 6> kFileTypeNames = {
    "programme BASIC",  "Donnees BASIC", "Langage machine", "Fichier source", " ",
    "Fichiers indexes",
};
inline constexpr Message<1> kUnknownFileType = "inconnu (%s)";
inline constexpr Message<1> kCreating = "creation de %s\n";

inline constexpr Message<0> kNameTooLong = "erreur: nom de fichier invalide (12 cars. max)\n";
inline constexpr Message<1> kInputNotFound = "erreur: fichier %s introuvable.\n";
inline constexpr Message<1> kNotNanoreseau =
    "erreur: le fichier %s n'est pas un fichier nanoreseau.\n";
inline constexpr Message<1> kInputReadFailed = "erreur: lecture de %s impossible.\n";
inline constexpr Message<1> kOutputIsInput = "erreur: le fichier %s est le fichier d'entree.\n";
inline constexpr Message<1> kOutputNotCreated = "erreur: fichier %s impossible a ouvrir.\n";
inline constexpr Message<1> kOutputWriteFailed = "erreur: ecriture de %s impossible.\n";
// An empty file name, whatever the command.
inline constexpr Message<0> kNameEmpty = "erreur: nom de fichier invalide (vide).\n";
// The system's cause of a failure on a file: its message, the final ".\n" replaced by this.
inline constexpr Message<1> kCause = ": %s.\n";
inline constexpr Message<0> kCauseNotFound = "aucun fichier ni dossier de ce nom";
inline constexpr Message<0> kCauseIsADirectory = "c'est un dossier";
inline constexpr Message<0> kCauseNotADirectory = "un element du chemin n'est pas un dossier";
inline constexpr Message<0> kCausePermission = "permission refusee";
inline constexpr Message<0> kCauseReadOnly = "systeme de fichiers en lecture seule";
inline constexpr Message<0> kCauseDiskFull = "disque plein";
inline constexpr Message<0> kCauseQuota = "quota de disque depasse";
inline constexpr Message<0> kCauseFileTooLarge = "fichier trop grand";
inline constexpr Message<0> kCauseIo = "erreur d'entree-sortie";
inline constexpr Message<0> kCauseNameTooLong = "nom trop long pour le systeme";
inline constexpr Message<0> kCauseLinks = "trop de liens symboliques";
inline constexpr Message<0> kCauseTooManyFiles = "trop de fichiers ouverts";
inline constexpr Message<0> kCauseNotUtf8 = "nom qui n'est pas de l'UTF-8";
inline constexpr Message<0> kCauseBusy = "fichier occupe";
inline constexpr Message<0> kCauseNoDevice = "peripherique absent";
inline constexpr Message<0> kCauseBrokenPipe = "tube ferme";
inline constexpr Message<0> kCauseExists = "le fichier existe deja";
inline constexpr Message<0> kCauseNotSupported = "operation que le systeme ne permet pas";
inline constexpr Message<1> kCauseOther = "erreur du systeme %s";
inline constexpr Message<1> kTruncated = "attention: fichier %s tronque, donnees incompletes.\n";
// --cassette: LOADM"NAME" reaches only the first of the files of one name
inline constexpr Message<2> kSameCassetteName =
    "attention: fichier %s, meme nom de cassette que %s.\n";
// A count and what it counts: [0] for 0 and 1, [1] for more.
template <std::size_t Values>
using Counted = std::array<Message<Values>, 2>;
// --list: one line per file, then whether the image is sound; damages and notes as they are found
inline constexpr Message<5> kListedFile = "%s: %s, mode %s, %s en %s de donnees\n";
inline constexpr Message<0> kProtectedProgramType = "programme BASIC protege";
inline constexpr Counted<1> kBytes = {"%s octet", "%s octets"};
inline constexpr Counted<1> kBlocks = {"%s bloc", "%s blocs"};
inline constexpr Counted<1> kFiles = {"%s fichier", "%s fichiers"};
inline constexpr Message<2> kImageSound = "%s: %s, toutes les sommes de controle sont justes.\n";
// when a block outside the files has a wrong one
inline constexpr Message<2> kImageFilesSound =
    "%s: %s, toutes les sommes de controle des fichiers sont justes.\n";
inline constexpr Message<1> kImageDamaged = "erreur: l'image %s est abimee.\n";
inline constexpr Message<4> kDamage = "erreur: %s, octet %s, %s: %s.\n";
inline constexpr Message<1> kInFile = "fichier %s";
inline constexpr Message<0> kOutsideFiles = "hors fichier";
inline constexpr Message<0> kBadChecksum = "somme de controle fausse";
inline constexpr Message<0> kCutShort = "bloc coupe avant sa fin";
inline constexpr Message<0> kUnknownBlockType = "bloc de type inconnu";
inline constexpr Message<0> kMissingEndBlock = "pas de bloc de fin";
inline constexpr Message<0> kNoBlock = "aucun bloc de cassette";
inline constexpr Message<0> kLengthByteOne =
    "bloc de longueur 1, sans donnees ni somme de controle";
inline constexpr Message<0> kBytesInFile = "octets qui ne sont pas un bloc";
// what stands outside the files: no damage
inline constexpr Message<4> kNote = "note: %s, octet %s, %s: %s.\n";
inline constexpr Counted<1> kOutsideData = {"%s bloc de donnees hors fichier",
                                            "%s blocs de donnees hors fichier"};
inline constexpr Counted<1> kOutsideEnd = {"%s bloc de fin hors fichier",
                                           "%s blocs de fin hors fichier"};
inline constexpr Counted<2> kOutsideType = {"%s bloc de type 0x%s", "%s blocs de type 0x%s"};
inline constexpr Counted<0> kChecksumsRight = {", somme de controle juste",
                                               ", sommes de controle justes"};
inline constexpr Counted<1> kChecksumsWrong = {", %s somme de controle fausse",
                                               ", %s sommes de controle fausses"};
inline constexpr Message<0> kNoChecksum = ", de longueur 1, sans somme de controle";
inline constexpr Message<1> kOutsideCut = "bloc de type 0x%s coupe avant sa fin";
inline constexpr Message<1> kForeignFormat = "format d'un autre chargeur (%s)";
inline constexpr Message<0> kNoBlockBytes = "octets hors bloc";
// a header that the ROM takes for no file, and what follows it up to the next file
inline constexpr Counted<1> kLoaderData = {
    "donnees d'un chargeur, %s bloc: un en-tete que la ROM ne prend pas pour un fichier",
    "donnees d'un chargeur, %s blocs depuis un en-tete que la ROM ne prend pas pour un fichier"};
inline constexpr Message<0> kLoaderRomChecksums = ", sommes de controle de la ROM";
inline constexpr Message<0> kLoaderPlainSums = ", sommes de controle: la somme simple des octets";
inline constexpr Message<0> kLoaderOwnChecksums = ", sommes de controle d'une regle inconnue";
// --wav: damage is played as it is, with the damage lines as warnings
inline constexpr Message<1> kSoundTooLong = "erreur: l'image %s est trop longue pour un son WAV.\n";
inline constexpr Message<4> kDamageWarning = "attention: %s, octet %s, %s: %s.\n";
inline constexpr Message<1> kPlayedDamaged =
    "attention: l'image %s est abimee; elle est jouee telle qu'elle est.\n";

// --listing and --tokenize
inline constexpr Message<1> kListedProgram = "programme BASIC %s\n";
inline constexpr Message<1> kNotBasicProgram =
    "erreur: le fichier %s n'est pas un programme BASIC.\n";
inline constexpr Message<1> kNotAsciiProgram =
    "erreur: le fichier %s n'est pas un programme BASIC en ASCII.\n";
inline constexpr Message<1> kInputTooLarge =
    "erreur: le fichier %s est trop long (plus de 16 Mo).\n";
inline constexpr Message<1> kNoProgramOnImage = "erreur: pas de programme BASIC sur l'image %s.\n";
inline constexpr Message<2> kNamedProgramNotOnImage =
    "erreur: pas de programme BASIC %s sur l'image %s.\n";
inline constexpr Message<1> kProgramTruncated =
    "erreur: fichier %s tronque, programme incomplet.\n";
inline constexpr Message<2> kNameOnSeveralPrograms =
    "erreur: plusieurs programmes BASIC %s sur l'image %s: leur rang (1, 2...) apres le nom en "
    "choisit un.\n";
inline constexpr Message<2> kRankOfName = "%s (rang %s)";
// what the MO5 makes of a program whose bytes say otherwise, and the lines it cannot read back
inline constexpr Message<1> kProtectedNote =
    "note: programme %s protege (SAVE ...,P): dechiffre comme le MO5 le charge.\n";
inline constexpr Message<3> kStatedLengthNote =
    "note: programme %s, sa longueur dit %s octets, ses blocs en ont %s: le MO5 les lit tous.\n";
inline constexpr Message<3> kLengthRefusedWarning =
    "attention: programme %s, sa longueur dit %s octets, ses blocs en ont %s: plus que la memoire "
    "du MO5, qui refuse de le charger.\n";
inline constexpr Message<2> kAfterTheEndNote =
    "note: programme %s, %s apres la marque de fin: le MO5 les charge et ne les liste pas.\n";
inline constexpr Counted<1> kWrongLinks = {"%s lien de ligne faux", "%s liens de ligne faux"};
inline constexpr Message<2> kLinksNote =
    "note: programme %s, %s: le MO5 refait les liens au chargement.\n";
inline constexpr Message<2> kLongLineWarning =
    "attention: programme %s, ligne %s de plus de 255 caracteres: ecrite entiere, le MO5 n'en "
    "relirait que 255.\n";
inline constexpr Message<2> kProgramDamaged = "erreur: le programme %s est abime, %s.\n";
inline constexpr Message<2> kAtByte = "octet %s: %s";
inline constexpr Message<3> kAtByteOfLine = "octet %s, ligne %s: %s";
inline constexpr Message<0> kNotTokenized = "ce n'est pas un programme tokenise";
inline constexpr Message<0> kProgramCutShort = "coupe avant sa fin";
inline constexpr Message<0> kBadLineNumber =
    "numero de ligne superieur a 63999 ou pas plus grand que le precedent";
inline constexpr Message<0> kUnknownCode = "code sans mot-cle";
inline constexpr Message<2> kLineRefused = "erreur: %s, %s.\n";
inline constexpr Message<2> kAtLine = "ligne %s: %s";
inline constexpr Message<0> kNoLineNumber = "pas de numero de ligne";
inline constexpr Message<0> kLineNumberTooLarge = "numero de ligne superieur a 63999";
inline constexpr Message<0> kLineTooLong =
    "plus de 255 caracteres, numero compris: le MO5 ne lit que les 255 premiers";
inline constexpr Message<0> kLineOutOfOrder = "numero pas plus grand que celui de la ligne d'avant";
inline constexpr Message<0> kProgramTooLarge = "programme trop grand pour la memoire du MO5";
inline constexpr Message<0> kUnshownCharacter =
    "un caractere que le MO5 ne sait pas afficher (ni ASCII, ni lettre accentuee en UTF-8)";

// --extract and --extract-data: each file of the image, then what it becomes
inline constexpr Message<2> kExtractedFile = "fichier %s: %s\n";
inline constexpr Message<1> kExtractedDamaged =
    "attention: fichier %s abime sur l'image: ses blocs sont ecrits tels quels.\n";
inline constexpr Message<4> kUnfiledKept =
    "note: %s, octet %s, %s hors fichier: gardes a la suite du fichier, dans %s.\n";
inline constexpr Message<4> kUnfiledLeft =
    "note: %s, octet %s, %s hors fichier, %s: dans aucun fichier ecrit.\n";
inline constexpr Message<1> kNoFileOnImage = "erreur: pas de fichier sur l'image %s.\n";
inline constexpr Message<1> kFileDamaged =
    "erreur: le fichier %s est abime sur l'image: son contenu n'est pas ecrit.\n";

// a run that could not go on: the system gave no memory, or the library failed unexpectedly
inline constexpr Message<0> kOutOfMemory = "erreur: memoire insuffisante.\n";
// The value is the exception's own what() text, printed as the library gives it.
inline constexpr Message<1> kUnexpected = "erreur: interne: %s.\n";

// --decode: each recording, then each file and block of the tape, how it was read, and where to
// record again
inline constexpr Message<1> kRecordingUnreadable =
    "erreur: %s n'est pas un enregistrement lisible (WAV, FLAC).\n";
inline constexpr Message<1> kSoundLibraryMissing =
    "erreur: --decode lit les enregistrements avec la bibliotheque %s, introuvable.\n";
inline constexpr Message<2> kRecordingRateTooLow =
    "erreur: %s: %s echantillons par seconde, trop peu pour le signal d'une cassette.\n";
// a recording among several that cannot be read: its failure, then this
inline constexpr Message<1> kTakeLeftAside =
    "attention: %s laisse de cote, l'image est faite des autres enregistrements.\n";
// a recording whose blocks do not align with the best one's (another tape): left out
inline constexpr Message<2> kTakeApart =
    "attention: les blocs de %s ne s'accordent pas avec ceux de %s: laisse de cote.\n";
inline constexpr Message<1> kTakesApart =
    "erreur: l'image %s est faite sans les enregistrements laisses de cote.\n";
// a recording that cannot be read from some point on: what was read is kept
inline constexpr Message<2> kRecordingDamagedAt =
    "attention: %s illisible a partir de %s: ce qui precede est lu.\n";
inline constexpr Message<2> kRecordingResumedAt = "attention: %s lu de nouveau a partir de %s.\n";
inline constexpr Message<3> kRecordingShort =
    "attention: %s s'arrete a %s, avant la fin que son en-tete annonce (%s).\n";
inline constexpr Message<3> kRecordingLongerThanHeader =
    "attention: %s: son en-tete annonce %s, le fichier en tient %s: lu jusqu'a sa fin.\n";
// on a terminal, a long reading's progress: one line written again in place, then cleared
inline constexpr Message<3> kReadingProgress = "%s: %s lus, %s blocs entendus";
// SIGINT or SIGTERM (Ctrl-C) while a recording is read: the image is made of what came
inline constexpr Message<2> kRecordingStopped =
    "%s: lecture arretee a %s, a la demande: ce qui precede est lu.\n";
// a recording read as it comes (standard input, a FIFO, a device): each file said as its blocks
// are heard, on standard error; what this recording has heard so far, not a verdict, which the
// report gives, of every recording
inline constexpr Message<5> kLiveHeader = "%s: a %s, en-tete de %s entendu: %s, mode %s\n";
inline constexpr Message<2> kLiveHeaderMisheard = "%s: a %s, en-tete mal entendu\n";
inline constexpr Message<4> kLiveBlockMisheard = "%s: a %s, bloc %s %s mal entendu\n";
inline constexpr Message<5> kLiveEnd = "%s: a %s, fin %s entendue: %s, %s\n";
inline constexpr Message<5> kLiveEndMisheard = "%s: a %s, fin %s mal entendue: %s, %s\n";
inline constexpr Message<5> kLiveNoEnd = "%s: a %s, pas de fin entendue %s: %s, %s\n";
inline constexpr Message<1> kLiveOfFile = "de %s";
inline constexpr Message<1> kLiveOfFileAt = "du fichier ouvert a %s";
inline constexpr Counted<1> kMisheard = {"%s mal entendu", "%s mal entendus"};
inline constexpr Message<0> kNoBlockHeard =
    "erreur: aucun bloc de cassette dans les enregistrements.\n";
inline constexpr Message<3> kHeardBlocks = "%s: %s, %s blocs entendus\n";
inline constexpr Message<4> kDecodedFile = "%s: %s, mode %s, %s blocs\n";
inline constexpr Message<0> kDecodedOutsideFiles = "hors fichier:\n";
inline constexpr Message<0> kDecodedLoaderData =
    "donnees d'un chargeur (un en-tete que la ROM ne prend pas pour un fichier):\n";
inline constexpr Message<4> kDecodedBlock = "  bloc %s, %s, a %s: %s\n";
inline constexpr Message<0> kHeaderBlockName = "en-tete";
inline constexpr Message<0> kDataBlockName = "donnees";
inline constexpr Message<0> kEndBlockName = "fin";
inline constexpr Message<1> kOtherBlockName = "type %s";
inline constexpr Message<2> kInTake = "%s (prise %s)";
inline constexpr Message<0> kReadClean = "bon";
inline constexpr Message<0> kReadLoadersSum = "bon, par la somme simple de son chargeur";
inline constexpr Message<0> kReadAsItIs =
    "bon, chaque bit entendu surement (somme de controle qui n'est pas celle du MO5)";
inline constexpr Message<1> kRepairedFromTake = "repare depuis la prise %s";
inline constexpr Message<0> kRepairedByMerging = "repare en fusionnant les prises";
inline constexpr Message<0> kRepairedBySecondReading = "repare par une seconde lecture";
inline constexpr Message<0> kRepairedLastBit = "repare en changeant son dernier bit";
inline constexpr Message<0> kDamagedBlock = "abime";
inline constexpr Message<5> kDecodedSummary = "%s: %s blocs, %s bons, %s repares, %s abimes\n";
inline constexpr Message<1> kBlockMissing = "attention: un bloc manque vers %s: a reenregistrer.\n";
inline constexpr Message<3> kRecordAgain =
    "attention: %s, bloc %s abime: a reenregistrer vers %s.\n";
// what --list says of the image written, where no damaged block said it: a file whose end the
// recording never reached, one whose end block is missing, anything else that breaks a file
inline constexpr Message<2> kFileNotEnded =
    "attention: %s incomplet, sa fin n'est pas entendue: l'enregistrement s'arrete apres %s.\n";
inline constexpr Message<3> kEndBlockMissing =
    "attention: %s incomplet, sans bloc de fin: a reenregistrer entre %s et %s.\n";
inline constexpr Message<4> kImageDamagedAt = "attention: %s, %s: %s: a reenregistrer vers %s.\n";
inline constexpr Message<1> kNoFileHeard =
    "attention: %s ne tient aucun fichier: aucun en-tete de fichier n'est entendu, ses blocs "
    "abimes sont a reenregistrer.\n";
// a BASIC program shorter than its length field states
inline constexpr Message<5> kProgramLacking =
    "attention: %s incomplet, sa longueur dit %s octets, ses blocs en ont %s: un bloc manque entre "
    "%s et %s.\n";
inline constexpr Message<1> kAtBlock = "bloc %s";
inline constexpr Message<1> kAfterBlock = "apres le bloc %s";

// on standard error, when standard output itself cannot be written
inline constexpr Message<0> kConsoleFailed =
    "erreur: ecriture sur la sortie standard impossible.\n";

// The text of a message with its placeholders replaced, in order, by `values`, byte for byte; as
// many values as placeholders.
inline std::string format(std::string_view message, std::span<const std::string_view> values) {
  std::string text;
  std::size_t from = 0;
  for (const std::string_view value : values) {
    const std::size_t at = message.find("%s", from);
    text.append(message.substr(from, at - from)).append(value);
    from = at + 2;
  }
  return text.append(message.substr(from));
}

// `message` with its placeholders replaced, in order, by `values`, byte for byte.
template <std::size_t Values>
std::string format(const Message<Values>& message,
                   const std::array<std::string_view, Values>& values) {
  return format(message.text, std::span<const std::string_view>(values));
}

// The number of values is deduced from the message alone, which is why callers can pass a plain
// braced list. Temporary strings in that list live until the end of the calling statement, long
// enough for the views on them.
template <std::size_t Values>
void print(std::ostream& console, const Message<Values>& message,
           const std::array<std::string_view, Values>& values) {
  console << format(message, values);
}

// Writes the text directly without building a string, so printing kOutOfMemory after a failed
// allocation does not need another one from format.
inline void print(std::ostream& console, const Message<0>& message) { console << message.text; }

// The name of a file type: one of the six known, or its number.
inline std::string fileTypeName(std::uint8_t fileType) {
  // Keeps the index inside the table, as the type is a byte read from a file and can be anything
  // up to 255.
  if (fileType < kFileTypeNames.size()) {
    return std::string(kFileTypeNames[fileType].text);
  }
  // std::to_string takes the byte as a number and not as a character: 6 gives "inconnu (6)".
  return format(kUnknownFileType, {std::to_string(fileType)});
}

// The view is on the text of a constant, so callers may keep it without copying.
inline std::string_view modeName(std::uint8_t fileMode) {
  return (k5::isBinaryMode(fileMode) ? kBinaryModeName : kAsciiModeName).text;
}

// The text for `count` things: singular for 0 and 1, as French has it.
template <std::size_t Values>
const Message<Values>& counted(const Counted<Values>& texts, std::uint64_t count) {
  // Returns a reference into the pair it was given, so that pair has to outlive the result; the
  // constants above do.
  return texts[count > 1 ? 1 : 0];
}

// "N thing(s)", in the number's form.
inline std::string count(const Counted<1>& texts, std::uint64_t count) {
  // The same number chooses the form and fills the placeholder, so the two cannot disagree: 1
  // gives "1 bloc", 12 gives "12 blocs".
  return format(counted(texts, count), {std::to_string(count)});
}

}  // namespace brelkom::messages
