#pragma once

#include <ostream>
#include <string>
#include <string_view>

// Every text the program prints, as it prints it. "%s" stands for a file name.
namespace brelkom::messages {

inline constexpr std::string_view kBanner = "conversion nano-reseau -> .k5 mo5\n";
inline constexpr std::string_view kVersion = "version 1.0\n";
inline constexpr std::string_view kUsage = "usage : brelkom fichier \n";

inline constexpr std::string_view kOpening = "ouverture de %s\n";
inline constexpr std::string_view kFileType = "Type de fichier: %s, mode: ";
inline constexpr std::string_view kAsciiMode = "ASCII\n";
inline constexpr std::string_view kBinaryMode = "Binaire\n";
inline constexpr std::string_view kUnknownFileType = "inconnu (%s)";
inline constexpr std::string_view kCreating = "creation de %s\n";

inline constexpr std::string_view kNameTooLong = "erreur: nom de fichier invalide (12 cars. max)\n";
inline constexpr std::string_view kInputNotFound = "erreur: fichier %s introuvable.\n";
inline constexpr std::string_view kNotNanoreseau =
    "erreur: le fichier %s n'est pas un fichier nanoreseau.\n";
inline constexpr std::string_view kInputReadFailed = "erreur: lecture de %s impossible.\n";
inline constexpr std::string_view kOutputIsInput =
    "erreur: le fichier %s est le fichier d'entree.\n";
inline constexpr std::string_view kOutputNotCreated = "erreur: fichier %s impossible a ouvrir.\n";
inline constexpr std::string_view kOutputWriteFailed = "erreur: ecriture de %s impossible.\n";
inline constexpr std::string_view kTruncated =
    "attention: fichier %s tronque, donnees incompletes.\n";

// `message` with its "%s" replaced by `name`, byte for byte.
inline std::string format(std::string_view message, std::string_view name) {
  const auto placeholder = message.find("%s");
  return std::string(message.substr(0, placeholder))
      .append(name)
      .append(message.substr(placeholder + 2));
}

inline void print(std::ostream& console, std::string_view message, std::string_view name) {
  console << format(message, name);
}

}  // namespace brelkom::messages
