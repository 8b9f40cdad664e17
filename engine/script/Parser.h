// Parser: the recursive-descent compiler behind Compile().
//
// Reads tokens, keeps the scopes (host and built-in names, script globals,
// the locals of the procedure being compiled, with-blocks) and builds typed
// nodes directly, folding constant expressions as it goes. Errors are thrown
// as CompileError and end the compile; hints are collected on the way.
// Internal to the compiler: Parser.cpp holds tokens, scopes and the entry
// point, Declarations.cpp the system and host scopes, types, declarations and
// procedures, Statements.cpp statements, Expressions.cpp expressions, and
// StandardRoutines.cpp the built-in routines.
#pragma once

#include "engine/script/Compiler.h"
#include "engine/script/Lexer.h"
#include "engine/script/Nodes.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessaly::script {

struct CompileError {
    std::string Message;
    std::int32_t Position;
};

enum class SymbolKind : std::uint8_t {
    Const,
    TypeName,
    GlobalVar,
    LocalVar,
    RefParam,
    BorrowedParam, // a string value parameter the procedure never changes
    Procedure,
    HostRoutine,
};

struct Symbol {
    SymbolKind Kind = SymbolKind::Const;
    const Type* T = nullptr;
    std::int32_t Slot = 0;
    Procedure* Proc = nullptr;
    std::int32_t Callback = -1; // host routines
    Expr* Constant = nullptr;   // constants
    bool ReadOnly = false;      // const parameters
    bool Used = false;
    bool IsParam = false;
    std::int32_t DeclPos = -1;
    std::string Spelling;
};

class Parser;

// A built-in routine: a handler that checks the arguments and builds the
// node; simple routines describe their signature in Sig (result letter,
// then one letter per parameter: i Integer, L Int64, s string, S var
// string, f float, b Boolean, c Char, v no result, X TReplaceFlags) and
// run Fn.
struct Builtin {
    const char* Name;
    Expr* (*Handler)(Parser& P, const Builtin& B, std::vector<Expr*>& Args, std::int32_t Pos);
    const char* Sig;
    NativeFn Fn;
    bool Pure; // constant arguments give a constant
};

class Parser {
  public:
    Parser(std::string_view Source, Program& Prog, const CompileOptions& Options,
           std::vector<CompilerMessage>& Messages);

    void DeclareSystem();
    void DeclareHost(const HostRegistry& Host);
    void CompileScript();
    std::vector<ProcedureExport> Exports() const;

    // --- used by the built-in routines ---
    [[noreturn]] void Fail(std::int32_t Pos, std::string Message) const;
    template <class N, class... A> N* Make(A&&... Args) {
        auto node = std::make_unique<N>(std::forward<A>(Args)...);
        N* raw = node.get();
        prog.ExprNodes.push_back(std::move(node));
        return raw;
    }
    template <class N, class... A> N* MakeStmt(A&&... Args) {
        auto node = std::make_unique<N>(std::forward<A>(Args)...);
        N* raw = node.get();
        prog.StmtNodes.push_back(std::move(node));
        return raw;
    }
    Expr* Coerce(Expr* E, const Type* To, std::int32_t Pos);
    Expr* Fold(Expr* E);
    Expr* ConstInt(std::int64_t V, const Type* T);
    Expr* ConstString(std::string V);
    void RequireVariable(Expr* E, std::int32_t Pos);
    // Records that E, a variable, is changed (assigned or passed by reference).
    void noteWrite(const Expr* E);
    bool IsTypeRef(Expr* E) const;
    Program& Prog() { return prog; }
    const TypeTable& Types() const { return prog.Types; }
    const Type* ReplaceFlagsType = nullptr;
    const ClassInfo* ExceptionClass = nullptr;
    const ClassInfo* ObjectClass = nullptr;

  private:
    // tokens
    void next();
    bool accept(TokenKind K);
    void expect(TokenKind K);
    std::string identifier(); // upper case; expects an identifier
    std::string spelling(const Token& T) const { return std::string(TokenText(src, T)); }
    std::string upper(const Token& T) const;

    // scopes
    Symbol* find(const std::string& Name);
    void declare(const std::string& Name, Symbol S, std::int32_t Pos);
    std::int32_t newLocal(const Type* T);

    // declarations
    void parseDeclarations(bool Global);
    void parseConstSection();
    void parseTypeSection();
    void parseVarSection(bool Global);
    const Type* parseType(const std::string& Name = {});
    const Type* parseTypeName();
    std::vector<Param> parseParams();
    Signature parseHeadingRest(bool IsFunction);
    void parseProcedure(bool IsFunction);
    void finishProcedure(Procedure& P);
    // Sets P.Exit when P's body begins with a test that ends the call.
    void findEarlyExit(Procedure& P) const;
    static std::optional<EarlyExit::CharTest> charTestOf(const Procedure& P, const Expr* Cond);
    std::int64_t constOrdinal(const Type** T = nullptr);

    // host declarations, read from registered text
    template <class F> void withText(const std::string& Text, const std::string& What, F Body);
    void declareClassMembers(ClassInfo& Class, const HostClass& Decl, bool BuiltIn);
    std::int32_t addCallback(CallbackKind Kind, const std::string& ClassName,
                             const std::string& Name, Signature Sig, bool BuiltIn);

    // statements
    Stmt* parseStatement();
    BlockStmt* parseCompound();
    Stmt* parseStatementList(TokenKind End1, TokenKind End2 = TokenKind::EndOfText);
    Stmt* parseAssignOrCall();
    Stmt* makeAssign(Expr* Target, Expr* Source, std::int32_t Pos);
    Stmt* parseIf();
    Stmt* parseCase();
    Stmt* parseFor();
    Stmt* parseWhile();
    Stmt* parseRepeat();
    Stmt* parseTry();
    Stmt* parseRaise();
    Stmt* parseWith();

    // expressions (Expressions.cpp)
  public:
    Expr* ParseExpression();

  private:
    Expr* parseSimple();
    Expr* parseTerm();
    Expr* parseFactor();
    Expr* parseDesignator();
    Expr* parseSuffixes(Expr* E);
    Expr* member(Expr* Object, const std::string& Name, std::int32_t Pos);
    Expr* nameExpr(const std::string& Name, const Token& At);
    std::vector<Expr*> parseArgs();
    Expr* call(const Signature& Sig, std::vector<Expr*> Args, std::int32_t Pos,
               const std::function<Expr*(std::vector<Expr*>)>& Make);
    Expr* callProcedure(Procedure* P, std::int32_t Pos, bool Bare);
    bool sameSignature(const Signature& A, const Signature& B) const;
    Expr* procedureValue(const Procedure* P);
    Expr* binary(TokenKind Op, Expr* L, Expr* R, std::int32_t Pos);
    Expr* relation(TokenKind Op, Expr* L, Expr* R, std::int32_t Pos);
    Expr* asSet(Expr* E, std::int32_t Pos);
    Expr* builtin(const std::string& Name, std::int32_t Pos, bool& Found);
    Expr* memberBuiltin(const std::string& Name, Expr* Object, std::int32_t Pos);

    std::string_view src;
    Program& prog;
    const CompileOptions& options;
    std::vector<CompilerMessage>& messages;
    Lexer lexer;
    Token tok;
    Token prev;

    std::unordered_map<std::string, Symbol> globals;
    std::unordered_map<std::string, Symbol>* locals = nullptr;
    std::vector<std::string> localOrder; // declaration order, for hints
    Procedure* current = nullptr;        // procedure being compiled (main block too)
    std::int32_t globalCount = 0;
    int depth = 0;     // nesting of expressions and statements
    int loopDepth = 0; // for Break and Continue
    bool inExcept = false;

    struct WithScope {
        Expr* Base;
        const Type* T;
    };
    std::vector<WithScope> withs;
    std::vector<Procedure*> order; // procedures in declaration order
    std::unordered_set<const ClassInfo*> hostClasses;
    std::unordered_map<const Expr*, Procedure*> bareCalls; // P without (): maybe a procedure value
    // Reads of string value parameters in the body being compiled, and which
    // parameters the body changes.
    std::unordered_map<const Expr*, std::size_t> stringParams;
    std::vector<bool> paramWritten;
    friend class DepthGuard;
};

// Guards the depth of the recursive descent.
class DepthGuard {
  public:
    DepthGuard(Parser& P, std::int32_t Pos);
    ~DepthGuard() { --p.depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

  private:
    Parser& p;
};

// Marker node for a type name used as an argument (Low(Integer), SizeOf(T)).
struct TypeRefExpr : Expr {
    using Expr::Expr;
};

// A bracketed list before it is known to be a set or an "array of const".
struct ListExpr : Expr {
    using Expr::Expr;
    std::vector<std::pair<Expr*, Expr*>> Items;
};

// A property read; an assignment to it becomes a call of its setter.
struct PropertyGet : HostCallExpr {
    using HostCallExpr::HostCallExpr;
    const PropertyInfo* Prop = nullptr;
};

// Names are compared in upper case (ASCII letters only).
std::string UpperName(std::string_view S);

// The built-in routine named Name (upper case), or nullptr.
const Builtin* FindBuiltin(const std::string& Name);

} // namespace tessaly::script
