{ Keeps server-side code byte for byte: a block standing on its own becomes
  one custom node, and a tag with server code inside it (in an attribute
  value or between attributes) is kept whole. }

{ The position just past the end of the server block that starts at From
  ("<?...?>" or "<%...%>"); quoted strings inside the code are passed over. }
function BlockEnd(const S: string; From: Integer): Integer;
var
  I, Len: Integer;
  Close, Quote: Char;
begin
  Len := Length(S);
  Close := S[From + 1];
  I := From + 2;
  Quote := #0;
  Result := Len + 1;
  while I <= Len do
  begin
    if Quote <> #0 then
    begin
      if S[I] = '\' then
        I := I + 1
      else if S[I] = Quote then
        Quote := #0;
    end
    else if (S[I] = '''') or (S[I] = '"') then
      Quote := S[I]
    else if (S[I] = Close) and (I < Len) and (S[I + 1] = '>') then
    begin
      Result := I + 2;
      Exit;
    end;
    I := I + 1;
  end;
end;

function StartsBlock(const S: string; I: Integer): Boolean;
begin
  Result := (I < Length(S)) and (S[I] = '<') and ((S[I + 1] = '?') or (S[I + 1] = '%'));
end;

{ Appends the text from From up to Stop as one custom node. }
procedure Keep(const S: string; From, Stop: Integer);
begin
  NodeClass.Add;
  NodeClass.NextNode;
  NodeClass.NodeType := ntCustom;
  NodeClass.Name := Copy(S, From, Stop - From);
end;

function ServerCode(S: string; var Position: Integer): Boolean;
var
  I, Len, Stop: Integer;
  Quote: Char;
  Inside: Boolean;
begin
  Result := False;
  if StartsBlock(S, Position) then
  begin
    Stop := BlockEnd(S, Position);
    Keep(S, Position, Stop);
    Position := Stop;
    Result := True;
    Exit;
  end;
  { A tag: look for server code before its end. }
  Len := Length(S);
  I := Position + 1;
  Quote := #0;
  Inside := False;
  while I <= Len do
  begin
    if StartsBlock(S, I) then
    begin
      Inside := True;
      I := BlockEnd(S, I);
    end
    else
    begin
      if Quote <> #0 then
      begin
        if S[I] = Quote then
          Quote := #0;
      end
      else if (S[I] = '''') or (S[I] = '"') then
        Quote := S[I]
      else if (S[I] = '>') or (S[I] = '<') then
        Break;
      I := I + 1;
    end;
  end;
  if Inside then
  begin
    if (I <= Len) and (S[I] = '>') then
      I := I + 1;
    Keep(S, Position, I);
    Position := I;
    Result := True;
  end;
end;
