#pragma once
// The Danish messages a pupil reads when a server request fails, shared by the live server's
// outcome tables and the stub, so both speak alike.
namespace qor::QorApiMessages {

inline constexpr const char* NoConnection = "Ingen forbindelse. Prøv igen om lidt.";
inline constexpr const char* SignedOut = "Du er ikke logget på klassen længere. Tast koden igen.";
inline constexpr const char* UnknownCode = "Koden findes ikke. Tjek den med din lærer.";
inline constexpr const char* EventOver = "Konkurrencen er slut for den klasse.";
inline constexpr const char* TooMany = "For mange forsøg. Vent et øjeblik.";
inline constexpr const char* Unexpected = "Uventet svar fra serveren.";
inline constexpr const char* JoinOther = "Noget gik galt. Prøv igen.";
inline constexpr const char* SessionOffline = "Ingen forbindelse. Resultatet sendes, når der er net igen.";
inline constexpr const char* Rejected = "Resultatet kunne ikke godkendes.";
inline constexpr const char* SessionOther = "Serveren svarede ikke rigtigt. Prøver igen senere.";
inline constexpr const char* EmptyPackage = "Tom pakke.";
// The quiz set's failures only reach the log.
inline constexpr const char* QuizNoConnection = "no connection";

}  // namespace qor::QorApiMessages
